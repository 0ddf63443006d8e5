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

// Bytes per pixel of the formats above; 0 for any other.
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

}  // namespace nuvmediatypes
