#pragma once
// A 5 x 7 pixel font of the ten digits, for drawing frame numbers. Pure; thread-safe.
#include <cstdint>

namespace veyra::renderserver {

inline constexpr int kDigitWidth = 5;
inline constexpr int kDigitHeight = 7;

// Whether the pixel at column x (0..4), row y (0..6) of the digit is set.
bool DigitPixel(int digit, int x, int y);

}  // namespace veyra::renderserver
