#pragma once
// A rendered frame's pixels as 8-bit pictures, for hosts that show or encode 8-bit
// colour (PNG files, GStreamer, MLT). The render server paints three formats: 8-bit
// BGRA, 8-bit ARGB and 32-bit float BGRA (BGRF). A format is told by its
// four-character code alone: its properties word says nothing about the byte layout of
// these three, and a project may give any (`{"fourcc": "BGRA", "properties": 1}` is
// 8-bit BGRA). Pure functions; any thread.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Quor/IVideoFrame.h"
#include "nuvmediatypes/VideoTypes.h"

namespace veyrahost {

// The byte order of the 8-bit pixels written.
enum class EightBitOrder { kRGBA, kBGRA, kARGB };

class FramePixels {
 public:
  // Whether the two formats share their four-character code.
  static bool SameCode(nuvmediatypes::PixelFormat a, nuvmediatypes::PixelFormat b) { return a.fourcc == b.fourcc; }
  // The code as text, "BGRF"; a byte that is no printable character shows as '?'.
  static std::string CodeText(nuvmediatypes::PixelFormat format);
  // Whether ToEightBit converts frames of `format`: 8-bit BGRA and ARGB, float BGRA.
  static bool Converts(nuvmediatypes::PixelFormat format);
  // Whether the frame's rows, GetRowBytes() apart, hold its width of pixels of its
  // format and lie within GetDataSize(); false for a format of unknown depth.
  static bool RowsFit(Quor::IVideoFrame& frame);
  // Writes the frame's pixels as 8-bit `order` pixels into `out`, rows `stride` bytes
  // apart (its width and height): 8-bit formats reordered, float ones clamped to [0, 1]
  // and rounded (NaN as 0). Throws HostError 0xa00f000c for another format, and
  // 0xa00f0001 for a frame whose rows do not fit (RowsFit).
  static void ToEightBit(Quor::IVideoFrame& frame, EightBitOrder order, std::uint8_t* out, std::size_t stride);
};

}  // namespace veyrahost
