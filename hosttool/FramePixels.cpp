/*
 * Turns a rendered frame of one of three pixel formats into 8-bit pixels in the channel order the
 * caller picks. ToEightBit chooses a row converter from the frame's format, checks that the buffer
 * really holds the rows, then converts row by row, with input and output each advancing by its own
 * stride. Converters know only the input layout and Places only the output layout, so a new input
 * format needs a converter and a line in ConverterFor, and a new order needs a case in PlacesOf.
 */
#include "FramePixels.h"

#include <cmath>
#include <cstring>

#include "HostError.h"

namespace veyrahost {
namespace {

using nuvmediatypes::PixelFormat;

std::uint8_t FloatByte(float value) {
  // Written as a negated comparison because every comparison with NaN is false; value <= 0 would
  // let NaN through.
  if (!(value > 0.0f)) return 0;  // also NaN
  if (value >= 1.0f) return 255;
  return static_cast<std::uint8_t>(std::lround(value * 255.0f));
}

// Where blue, green, red and alpha go in a written pixel.
struct Places {
  // Byte offsets within the four-byte output pixel: for kARGB alpha goes to byte 0 and blue to
  // byte 3.
  int b, g, r, a;
};

Places PlacesOf(EightBitOrder order) {
  switch (order) {
    case EightBitOrder::kRGBA: return {2, 1, 0, 3};
    case EightBitOrder::kBGRA: return {0, 1, 2, 3};
    case EightBitOrder::kARGB: return {3, 2, 1, 0};
  }
  // Reached only by a value that is none of the enumerators; it is treated as BGRA.
  return {0, 1, 2, 3};
}

// Converts one row of `width` pixels; `in` holds them in the row's own format.
using RowConverter = void (*)(const std::uint8_t* in, std::uint8_t* out, std::int32_t width, Places places);

void FromBGRA8(const std::uint8_t* in, std::uint8_t* out, std::int32_t width, Places p) {
  for (std::int32_t x = 0; x < width; ++x, in += 4, out += 4) {
    out[p.b] = in[0];
    out[p.g] = in[1];
    out[p.r] = in[2];
    out[p.a] = in[3];
  }
}

void FromARGB8(const std::uint8_t* in, std::uint8_t* out, std::int32_t width, Places p) {
  for (std::int32_t x = 0; x < width; ++x, in += 4, out += 4) {
    out[p.a] = in[0];
    out[p.r] = in[1];
    out[p.g] = in[2];
    out[p.b] = in[3];
  }
}

void FromBGRA32f(const std::uint8_t* in, std::uint8_t* out, std::int32_t width, Places p) {
  for (std::int32_t x = 0; x < width; ++x, in += 16, out += 4) {
    float bgra[4];
    // Copied out because a byte row carries no promise of float alignment.
    std::memcpy(bgra, in, sizeof bgra);
    out[p.b] = FloatByte(bgra[0]);
    out[p.g] = FloatByte(bgra[1]);
    out[p.r] = FloatByte(bgra[2]);
    out[p.a] = FloatByte(bgra[3]);
  }
}

// Both Converts and ToEightBit ask here, so they agree on what is supported; null means no
// conversion.
RowConverter ConverterFor(PixelFormat format) {
  if (FramePixels::SameCode(format, nuvmediatypes::kPixelFormat_BGRA_8u)) return FromBGRA8;
  if (FramePixels::SameCode(format, nuvmediatypes::kPixelFormat_ARGB_8u)) return FromARGB8;
  if (FramePixels::SameCode(format, nuvmediatypes::kPixelFormat_BGRA_32f)) return FromBGRA32f;
  return nullptr;
}

}  // namespace

std::string FramePixels::CodeText(PixelFormat format) {
  std::string text;
  // Takes the code from its highest byte down and shows unprintable bytes as '?', so 0x41424301
  // reads "ABC?".
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>((format.fourcc >> shift) & 0xFF);
    text += (c >= 0x20 && c < 0x7f) ? c : '?';
  }
  return text;
}

bool FramePixels::Converts(PixelFormat format) { return ConverterFor(format) != nullptr; }

bool FramePixels::RowsFit(Quor::IVideoFrame& frame) {
  const std::uint64_t depth = nuvmediatypes::BytesPerPixel(frame.GetPixelFormat());
  if (depth == 0 || frame.GetWidth() <= 0 || frame.GetHeight() <= 0 || frame.GetRowBytes() <= 0 || !frame.GetPixels())
    return false;
  // Widened to 64 bits before multiplying, so large dimensions do not overflow.
  const std::uint64_t line = std::uint64_t(frame.GetWidth()) * depth;
  const auto rowBytes = static_cast<std::uint64_t>(frame.GetRowBytes());
  // The last row needs no padding: 3 x 2 pixels of 4 bytes with 16-byte rows need 16 + 12 = 28
  // bytes, not 32.
  return rowBytes >= line && rowBytes * std::uint64_t(frame.GetHeight() - 1) + line <= frame.GetDataSize();
}

// The caller provides room for the frame's height in rows of stride bytes, with stride at least
// four times the width; neither is checked here.
void FramePixels::ToEightBit(Quor::IVideoFrame& frame, EightBitOrder order, std::uint8_t* out, std::size_t stride) {
  const RowConverter convert = ConverterFor(frame.GetPixelFormat());
  if (!convert)
    throw HostError(Zyl::kResult_NotSupported,
                    "The frame's pixel format " + CodeText(frame.GetPixelFormat()) + " has no 8-bit picture.");
  if (!RowsFit(frame)) throw HostError(Zyl::kResult_Failure, "The frame came without its pixels.");
  const Places places = PlacesOf(order);
  const std::uint8_t* row = frame.GetPixels();
  const auto rowBytes = static_cast<std::size_t>(frame.GetRowBytes());
  for (std::int32_t y = 0; y < frame.GetHeight(); ++y, row += rowBytes, out += stride)
    convert(row, out, frame.GetWidth(), places);
}

}  // namespace veyrahost
