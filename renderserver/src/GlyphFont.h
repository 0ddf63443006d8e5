#pragma once
// A 5 x 7 pixel font of the ten digits and the capitals of the marks the painter writes
// ("MEDIA OFFLINE"), for frame numbers and marks. Pure; thread-safe.
#include <cstdint>

namespace veyra::renderserver {

inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 7;

// Whether the pixel at column x (0..4), row y (0..6) of the glyph of `c` is set; a
// character without a glyph (a blank among them) sets none.
bool GlyphPixel(char c, int x, int y);

}  // namespace veyra::renderserver
