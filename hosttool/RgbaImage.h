#pragma once
// An 8-bit RGBA picture in memory, rows packed without padding, for the host tool's
// PNG output: made from a host video frame, scaled down for a contact sheet, and
// pasted into a larger picture. Value type; single-threaded.
#include <cstdint>
#include <vector>

#include "Quor/IVideoFrame.h"

namespace veyrahost {

struct RgbaImage {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes, row 0 first

  RgbaImage() = default;
  // A picture filled with one colour.
  RgbaImage(std::int32_t width, std::int32_t height, std::uint32_t rgba = 0x000000ff);

  // The frame's pixels as RGBA (FramePixels::ToEightBit: formats told by their
  // four-character code). Throws HostError (0xa00f000c) for another format.
  static RgbaImage FromFrame(Quor::IVideoFrame& frame);

  // The picture scaled (shape kept) to fit maxWidth x maxHeight: down with a box filter;
  // up, pixel by pixel, only when `enlarge` (else a smaller picture stays as it is).
  RgbaImage ScaledToFit(std::int32_t maxWidth, std::int32_t maxHeight, bool enlarge = false) const;
  // Copies `image` with its top-left corner at (x, y); what falls outside is cut off.
  void Paste(const RgbaImage& image, std::int32_t x, std::int32_t y);
};

}  // namespace veyrahost
