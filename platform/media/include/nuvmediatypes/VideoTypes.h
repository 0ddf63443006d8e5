#pragma once
// Host video types: pixel formats, aspect ratios, field types and render qualities.
#include <cstdint>
#include <vector>

namespace nuvmediatypes {

constexpr std::uint32_t MakeFourCC(char a, char b, char c, char d) {
  return (std::uint32_t(std::uint8_t(a)) << 24) | (std::uint32_t(std::uint8_t(b)) << 16) |
         (std::uint32_t(std::uint8_t(c)) << 8) | std::uint32_t(std::uint8_t(d));
}

inline constexpr std::uint32_t kPixelFormatProperties_Default = 0x3C000;

// A four-character code (first character in the most significant byte), then properties.
struct PixelFormat {
  std::uint32_t fourcc = 0;
  std::uint32_t properties = 0;
  friend constexpr bool operator==(const PixelFormat&, const PixelFormat&) = default;
};
static_assert(sizeof(PixelFormat) == 8);

inline constexpr PixelFormat kPixelFormat_Invalid{0, 0};
inline constexpr PixelFormat kPixelFormat_Any{MakeFourCC('*', '*', '*', '*'), 0};
// 8-bit blue, green, red, alpha per pixel, in that byte order.
inline constexpr PixelFormat kPixelFormat_BGRA_8u{MakeFourCC('B', 'G', 'R', 'A'), kPixelFormatProperties_Default};
// 32-bit float blue, green, red, alpha per pixel.
inline constexpr PixelFormat kPixelFormat_BGRA_32f{MakeFourCC('B', 'G', 'R', 'F'), kPixelFormatProperties_Default};
// 8-bit alpha, red, green, blue per pixel.
inline constexpr PixelFormat kPixelFormat_ARGB_8u{MakeFourCC('A', 'R', 'G', 'B'), kPixelFormatProperties_Default};

// Bytes per pixel of the formats above; 0 for any other (including Any and Invalid).
std::uint32_t BytesPerPixel(PixelFormat format);

// Width of a pixel over its height. {0, 0} means "any".
struct PixelAspectRatio {
  std::int32_t numerator = 1;
  std::int32_t denominator = 1;
  double ToDouble() const { return denominator == 0 ? 0.0 : double(numerator) / double(denominator); }
  // Equal as fractions; a ratio with a zero denominator only equals the same fields.
  friend bool operator==(const PixelAspectRatio& a, const PixelAspectRatio& b) {
    if (a.denominator == 0 || b.denominator == 0) return a.numerator == b.numerator && a.denominator == b.denominator;
    return std::int64_t(a.numerator) * b.denominator == std::int64_t(b.numerator) * a.denominator;
  }
};
static_assert(sizeof(PixelAspectRatio) == 8);

inline constexpr PixelAspectRatio kPixelAspectRatio_Square{1, 1};
inline constexpr PixelAspectRatio kPixelAspectRatio_Any{0, 0};

enum FieldType : std::int32_t {
  kFieldType_Progressive = 0,
  kFieldType_UpperFirst = 1,
  kFieldType_LowerFirst = 2,
  kFieldType_Unknown = 3,
  kFieldType_Any = 4,
};

enum RenderQuality : std::int32_t {
  kRenderQuality_Draft = 0,
  kRenderQuality_Low = 1,
  kRenderQuality_Medium = 2,
  kRenderQuality_High = 3,
  kRenderQuality_Max = 4,
};

using PixelFormatVector = std::vector<PixelFormat>;

// A frame rectangle as edges; width is right - left, height is bottom - top.
struct FrameRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  constexpr std::int32_t Width() const { return right - left; }
  constexpr std::int32_t Height() const { return bottom - top; }
  friend constexpr bool operator==(const FrameRect&, const FrameRect&) = default;
};
static_assert(sizeof(FrameRect) == 16);

// Chooses the pixel format to render in. Pure function, safe from any thread.
//   requested: formats in order of preference; the list ends at its end or at the first
//              kPixelFormat_Invalid. kPixelFormat_Any accepts whatever is offered.
//   offered:   formats the renderer can produce, best first.
// Rule, first that applies:
//   1. nothing offered: the first requested format as it stands (kPixelFormat_Invalid when
//      none was requested);
//   2. for each requested format in order: Any gives the first offered format; an offered
//      format equal in code and properties gives that format; otherwise an offered format
//      with the same four-character code gives that offered format;
//   3. exactOnly true: kPixelFormat_Invalid;
//   4. among the offered formats of known depth (BytesPerPixel > 0), the deepest for
//      quality kRenderQuality_High and above, else the shallowest; ties go to the earlier
//      offered; with no format of known depth, the first offered.
PixelFormat SelectNearestPixelFormat(const PixelFormatVector& requested, const PixelFormatVector& offered,
                                     RenderQuality quality, bool exactOnly);

}  // namespace nuvmediatypes
