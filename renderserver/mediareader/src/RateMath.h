#pragma once
// Rates as FFmpeg's rationals, and exact arithmetic on the fractions that place frames
// and samples (products of a few rates and counts, which outgrow 64 bits).
#include <climits>
#include <cstdint>

#include "nuvmediatypes/Time.h"

extern "C" {
#include <libavutil/rational.h>
}

namespace veyra::mediareader {

// The duration of one frame (or sample) at `perSecond`, as FFmpeg's time base.
inline AVRational FrameDuration(const nuvmediatypes::RatioTime& perSecond) {
  int numerator = 1, denominator = 1;
  av_reduce(&numerator, &denominator, perSecond.denominator(), perSecond.numerator(), INT_MAX);
  return AVRational{numerator, denominator};
}

// A fraction of 128-bit integers, kept reduced with a positive denominator.
class Exact {
 public:
  Exact(std::int64_t value = 0) : mNum(value), mDen(1) {}  // NOLINT: a count is an exact value
  Exact(const nuvmediatypes::RatioTime& value) : mNum(value.numerator()), mDen(value.denominator()) {}  // NOLINT
  Exact(__int128 numerator, __int128 denominator) : mNum(numerator), mDen(denominator) { Reduce(); }

  friend Exact operator+(const Exact& a, const Exact& b) { return {a.mNum * b.mDen + b.mNum * a.mDen, a.mDen * b.mDen}; }
  friend Exact operator-(const Exact& a, const Exact& b) { return {a.mNum * b.mDen - b.mNum * a.mDen, a.mDen * b.mDen}; }
  friend Exact operator*(const Exact& a, const Exact& b) { return {a.mNum * b.mNum, a.mDen * b.mDen}; }
  friend Exact operator/(const Exact& a, const Exact& b) { return {a.mNum * b.mDen, a.mDen * b.mNum}; }
  friend bool operator<(const Exact& a, const Exact& b) { return a.mNum * b.mDen < b.mNum * a.mDen; }

  std::int64_t Floor() const {
    __int128 quotient = mNum / mDen;
    if (mNum % mDen != 0 && mNum < 0) --quotient;
    return static_cast<std::int64_t>(quotient);
  }
  std::int64_t Ceil() const { return -Exact(-mNum, mDen).Floor(); }

 private:
  void Reduce() {
    if (mDen < 0) {
      mNum = -mNum;
      mDen = -mDen;
    }
    __int128 a = mNum < 0 ? -mNum : mNum, b = mDen;
    while (b != 0) {
      const __int128 r = a % b;
      a = b;
      b = r;
    }
    if (a > 1) {
      mNum /= a;
      mDen /= a;
    }
  }

  __int128 mNum;
  __int128 mDen;
};

}  // namespace veyra::mediareader
