/*
 * Converts positions counted in the profile's frame rate to clip frames and audio samples, and
 * clip rates to profile rates. It works in integers throughout: products are formed in 128 bits
 * and clamped to 64 at the end. Each position is computed from zero, not from the one before, so
 * rounding errors do not add up over a long clip. Invalid rates give zero or empty results.
 */
#include "ProfileTime.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>

namespace veyramlt {
namespace {

using Wide = __int128;

constexpr std::int64_t kTicks = nuvmediatypes::kTicksPerSecond;
constexpr std::int64_t kMaxTerm = std::numeric_limits<std::int32_t>::max();

// floor(a / b) for b > 0.
Wide FloorDiv(Wide a, Wide b) {
  // Division in C++ rounds toward zero, so a negative quotient with a remainder needs one less: -1
  // / 2 gives 0, its floor is -1.
  const Wide q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

std::int64_t Clamp64(Wide value) {
  if (value > std::numeric_limits<std::int64_t>::max()) return std::numeric_limits<std::int64_t>::max();
  if (value < std::numeric_limits<std::int64_t>::min()) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

// The sample nearest to where position `position` starts, halves up.
std::int64_t FirstSample(ProfileRate profile, nuvmediatypes::FrameRate sampleRate, std::int64_t position) {
  // Rounds n / d as floor((2n + d) / 2d), which needs no fractions. At 48000 samples and
  // 30000/1001 frames a second, position 1 starts at 1601.6 and gives 1602.
  const Wide twiceTicks = Wide(2) * position * profile.den * kTicks;
  const Wide ticksPerSample = Wide(profile.num) * sampleRate.ticksPerFrame;
  return Clamp64(FloorDiv(twiceTicks + ticksPerSample, 2 * ticksPerSample));
}

// The fraction nearest to n / d whose terms fit kMaxTerm (continued fractions; the
// last convergent or semiconvergent that fits).
ProfileRate Nearest(std::int64_t n, std::int64_t d) {
  // p1/q1 is the newest convergent and p0/q0 the one before it; they start as 1/0 and 0/1.
  std::int64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0;
  std::int64_t a = n, b = d;
  while (b != 0) {
    const std::int64_t term = a / b;
    const std::int64_t p2 = p0 + term * p1, q2 = q0 + term * q1;
    if (p2 > kMaxTerm || q2 > kMaxTerm) {
      // The largest part of the term that still fits both limits. A zero p1 or q1 sets no limit
      // and must not be divided by.
      const std::int64_t room = std::min(p1 ? (kMaxTerm - p0) / p1 : term, q1 ? (kMaxTerm - q0) / q1 : term);
      // Below half the term, this in-between fraction is farther from n / d than the last
      // convergent, so that one is kept.
      if (room > 0 && 2 * room >= term) return {p0 + room * p1, q0 + room * q1};
      break;
    }
    p0 = p1, q0 = q1, p1 = p2, q1 = q2;
    const std::int64_t rest = a - term * b;
    a = b, b = rest;
  }
  return {std::max<std::int64_t>(p1, 1), std::max<std::int64_t>(q1, 1)};
}

}  // namespace

std::int64_t ProfileTime::ClipFrameAt(ProfileRate profile, nuvmediatypes::FrameRate clipRate, std::int64_t position) {
  if (!profile.IsValid() || !clipRate.IsValid()) return 0;
  // Rounds down to the clip frame showing when the position starts: a 24 fps clip in a 30 fps
  // profile shows frame 3 at position 4 (3.2).
  return Clamp64(FloorDiv(Wide(position) * profile.den * kTicks, Wide(profile.num) * clipRate.ticksPerFrame));
}

std::int64_t ProfileTime::Length(ProfileRate profile, nuvmediatypes::FrameRate clipRate, std::int64_t clipFrames) {
  if (!profile.IsValid() || !clipRate.IsValid() || clipFrames <= 0) return 0;
  // The positions P with P x den x ticks < clipFrames x ticksPerFrame x num.
  const Wide end = Wide(clipFrames) * clipRate.ticksPerFrame * profile.num;
  const Wide step = Wide(profile.den) * kTicks;
  // Rounds up, so a last position that the clip covers only in part still counts: 10 frames at 24
  // fps in a 30 fps profile last 12.5 positions and give 13.
  return Clamp64(std::min<Wide>((end + step - 1) / step, kMaxTerm));
}

SampleSpan ProfileTime::SamplesOf(ProfileRate profile, nuvmediatypes::FrameRate sampleRate, std::int64_t position) {
  if (!profile.IsValid() || !sampleRate.IsValid()) return {};
  const std::int64_t first = FirstSample(profile, sampleRate, position);
  // The span ends where the next one starts, so neighbours neither overlap nor leave a gap; their
  // counts vary instead, such as 1602 and then 1601 at 48000 Hz and 30000/1001 fps.
  return {first, FirstSample(profile, sampleRate, position + 1) - first};
}

ProfileRate ProfileTime::RateOf(nuvmediatypes::FrameRate clipRate) {
  if (!clipRate.IsValid()) return {};
  const std::int64_t divisor = std::gcd(kTicks, clipRate.ticksPerFrame);
  const std::int64_t num = kTicks / divisor, den = clipRate.ticksPerFrame / divisor;
  // Reduced terms that fit are exact: a frame of 1001/30000 second gives 30000/1001. Only larger
  // ones are approximated.
  if (num <= kMaxTerm && den <= kMaxTerm) return {num, den};
  return Nearest(num, den);
}

}  // namespace veyramlt
