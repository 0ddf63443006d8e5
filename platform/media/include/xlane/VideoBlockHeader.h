#pragma once
// Layout of a rendered video frame in a shared-memory block: this header, then
// rowBytes * height bytes of pixels.
//
// Changing the layout: never reorder or resize existing fields. New fields take
// reserved bytes; a change that old readers cannot ignore bumps kVideoBlockVersion.
// Readers must check magic, version and that headerBytes + rowBytes * height fits in
// the block before touching pixels.
#include <cstddef>
#include <cstdint>

namespace xlane {

inline constexpr std::uint32_t kVideoBlockMagic = 0x56594246;  // "VYBF"
inline constexpr std::uint16_t kVideoBlockVersion = 1;

struct VideoBlockHeader {
  std::uint32_t magic;          // kVideoBlockMagic
  std::uint16_t version;        // kVideoBlockVersion
  std::uint16_t headerBytes;    // sizeof(VideoBlockHeader); pixels start here
  std::uint32_t width;          // pixels
  std::uint32_t height;         // rows
  std::uint32_t rowBytes;       // bytes per row, >= width * bytes per pixel
  std::uint32_t pixelFourCC;    // nuvmediatypes::PixelFormat code
  std::uint32_t pixelProperties;
  std::int32_t aspectNumerator; // pixel aspect ratio
  std::int32_t aspectDenominator;
  std::int32_t fieldType;       // nuvmediatypes::FieldType
  std::uint8_t reserved[24];    // zero
};
static_assert(sizeof(VideoBlockHeader) == 64);

}  // namespace xlane
