/*
 * Converts between tick times, frame numbers, frame rates and rational seconds. Products are
 * formed in 128 bits and clamped to the 64-bit range instead of wrapping. Conversions to ticks
 * round to the nearest tick, while a time maps to the frame it falls in by rounding down.
 */
#include "nuvmediatypes/Time.h"

#include <limits>
#include <ostream>

namespace nuvmediatypes {
namespace {

std::int64_t Saturate(__int128 v) {
  if (v > std::numeric_limits<std::int64_t>::max()) return std::numeric_limits<std::int64_t>::max();
  if (v < std::numeric_limits<std::int64_t>::min()) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

// Rounds n / d to the nearest integer, halves away from zero; d > 0.
__int128 RoundDiv(__int128 n, __int128 d) { return n >= 0 ? (n + d / 2) / d : -((-n + d / 2) / d); }

// C++ division truncates toward zero, so a negative inexact quotient is lowered by one: -7 / 2
// gives -3, then -4.
__int128 FloorDiv(__int128 n, __int128 d) {
  __int128 q = n / d;
  if ((n % d != 0) && ((n < 0) != (d < 0))) --q;
  return q;
}

}  // namespace

FrameRate FrameRate::FromRate(RatioTime perSecond) {
  if (perSecond <= 0) return FrameRate{};
  return FrameRate(Saturate(RoundDiv(__int128(kTicksPerSecond) * perSecond.denominator(), perSecond.numerator())));
}

// Derived from the stored whole ticks per frame, so it can differ slightly from the rate that was
// passed to FromRate.
RatioTime FrameRate::PerSecond() const {
  if (ticksPerFrame <= 0) return RatioTime(0);
  return RatioTime(kTicksPerSecond, ticksPerFrame);
}

double FrameRate::ToDouble() const {
  return ticksPerFrame <= 0 ? 0.0 : double(kTicksPerSecond) / double(ticksPerFrame);
}

std::int64_t TickTime::ToFrame64(FrameRate rate) const {
  if (!rate.IsValid()) return 0;
  // Rounding down puts a time one tick before zero in frame -1 rather than frame 0.
  return Saturate(FloorDiv(ticks, rate.ticksPerFrame));
}

std::int32_t TickTime::ToFrame32(FrameRate rate) const {
  const std::int64_t f = ToFrame64(rate);
  if (f > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (f < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(f);
}

TickTime RatioTimeToTime(const RatioTime& seconds) {
  return TickTime(Saturate(RoundDiv(__int128(seconds.numerator()) * kTicksPerSecond, seconds.denominator())));
}

RatioTime TimeToRatioTime(TickTime time) { return RatioTime(time.ticks, kTicksPerSecond); }

std::optional<RatioTime> MakeRatioTime(std::int64_t numerator, std::int64_t denominator) {
  // The smallest 64-bit value is refused because its negation does not fit in 64 bits.
  if (denominator <= 0 || numerator == std::numeric_limits<std::int64_t>::min()) return std::nullopt;
  return RatioTime(numerator, denominator);
}

TickTime FrameToTime(std::int64_t frame, FrameRate rate) {
  return TickTime(Saturate(__int128(frame) * rate.ticksPerFrame));
}

// Counts the frames that start before the end, less a small allowance for rounded times. At 10
// ticks per frame, 21 ticks give 41 / 21 = 1, so 2 frames; 22 ticks give 43 / 21 = 2, so 3.
std::int64_t FrameCount(TickTime duration, FrameRate rate) {
  if (!rate.IsValid() || duration.ticks <= 0) return 0;
  const __int128 twiceEnd = 2 * __int128(duration.ticks);
  const __int128 ticks = rate.ticksPerFrame;
  // The last frame N for N up to ticks: N x ticks + N/2 < end.
  __int128 last = (twiceEnd - 1) / (2 * ticks + 1);
  // Past that the allowance stays at half a frame: N x ticks + ticks/2 < end.
  if (last >= ticks) last = (twiceEnd - ticks - 1) / (2 * ticks);
  return Saturate(last + 1);
}

std::ostream& operator<<(std::ostream& os, TickTime time) { return os << time.ticks << 't'; }

}  // namespace nuvmediatypes
