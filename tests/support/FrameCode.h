#pragma once
// What the render server's painter codes into the first pixels of a frame, read back:
// the frame index in pixel (0,0), a clip's identifier in pixels (1,0) and (2,0).
#include <cstdint>

namespace framecode {

// The frame index that pixel (0,0) codes, from its blue, green and red bytes.
inline std::int64_t DecodeFrameIndex(std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
  return std::int64_t(blue) | (std::int64_t(green) << 8) | (std::int64_t(red) << 16);
}

// The clip identifier that pixels (1,0) and (2,0) of a clip's frame code, from their
// blue, green and red bytes.
inline std::uint32_t DecodeClipID(std::uint8_t blue1, std::uint8_t green1, std::uint8_t red1, std::uint8_t blue2) {
  return std::uint32_t(blue1) | (std::uint32_t(green1) << 8) | (std::uint32_t(red1) << 16) | (std::uint32_t(blue2) << 24);
}

}  // namespace framecode
