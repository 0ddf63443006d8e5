#pragma once
// Host time: a signed 64-bit count of ticks, 705,600,000 per second, a number that
// every common frame and sample rate divides (24000/1001 and 30000/1001 included).
// Conversions from rational seconds round to the nearest tick; ToFrame64/ToFrame32 floor.
//
// Frames of a clip, the rule the host, the plug-in and the render server share: a rate is
// carried as a whole number of ticks per frame (FrameRate::FromRate, nearest tick), and
// that carried rate places every frame: frame N starts at tick N x ticksPerFrame
// (FrameToTime) and a time shows frame ToFrame64, up to the last frame of FrameCount.
#include <boost/rational.hpp>
#include <compare>
#include <cstdint>
#include <iosfwd>
#include <optional>

namespace nuvmediatypes {

inline constexpr std::int64_t kTicksPerSecond = 705'600'000;
using RatioTime = boost::rational<std::int64_t>;

// Duration of one frame or one audio sample, in ticks.
struct FrameRate {
  std::int64_t ticksPerFrame = 0;

  constexpr FrameRate() = default;
  constexpr explicit FrameRate(std::int64_t ticks) : ticksPerFrame(ticks) {}
  // From frames (or samples) per second; 0 or negative gives the invalid rate 0.
  static FrameRate FromRate(RatioTime perSecond);
  static FrameRate FromRate(std::int64_t perSecond) { return FromRate(RatioTime(perSecond)); }
  // Frames per second; 0 for the invalid rate.
  RatioTime PerSecond() const;
  double ToDouble() const;
  constexpr std::int64_t Get() const { return ticksPerFrame; }
  constexpr bool IsValid() const { return ticksPerFrame > 0; }
  friend constexpr auto operator<=>(const FrameRate&, const FrameRate&) = default;
};

struct TickTime {
  std::int64_t ticks = 0;

  constexpr TickTime() = default;
  constexpr explicit TickTime(std::int64_t t) : ticks(t) {}
  constexpr std::int64_t Get() const { return ticks; }

  // Index of the frame that contains this time, floored; 0 for an invalid rate.
  std::int64_t ToFrame64(FrameRate rate) const;
  // Same, clamped to the signed 32-bit range.
  std::int32_t ToFrame32(FrameRate rate) const;
  double ToSeconds() const { return static_cast<double>(ticks) / kTicksPerSecond; }

  friend constexpr TickTime operator+(TickTime a, TickTime b) { return TickTime(a.ticks + b.ticks); }
  friend constexpr TickTime operator-(TickTime a, TickTime b) { return TickTime(a.ticks - b.ticks); }
  friend constexpr auto operator<=>(const TickTime&, const TickTime&) = default;
};
static_assert(sizeof(TickTime) == 8);

inline constexpr TickTime kTime_Zero{0};
inline constexpr TickTime kTime_Invalid{INT64_MIN};
inline constexpr TickTime kTime_OneTick{1};

// Rounds to the nearest tick (halves away from zero); saturates at the int64 range.
TickTime RatioTimeToTime(const RatioTime& seconds);
RatioTime TimeToRatioTime(TickTime time);

// numerator/denominator as a time read from outside, or none when it is not one: the
// denominator must be more than 0, and a numerator of INT64_MIN is refused because
// normalising it negates it, which overflows (a crash, or boost::bad_rational with a
// denominator of INT64_MIN). Pure; thread-safe.
std::optional<RatioTime> MakeRatioTime(std::int64_t numerator, std::int64_t denominator);
TickTime FrameToTime(std::int64_t frame, FrameRate rate);
// Frames of a clip of this duration at this carried rate (stand-in extension): frame N,
// from 0, belongs to the clip when it starts more than min(N, ticksPerFrame) / 2 ticks
// before the end. Rounding the rate to whole ticks moves frame N by up to N/2 ticks, so a
// frame that starts within that of the end is the rounding's, not the clip's; the
// allowance stops growing at half a frame. So 8 s at 13 frames per second (54,276,923
// ticks a frame) has 104 frames, not 105, and 30 s at 24000/1001 keeps its last, partial,
// 720th frame. 0 for a duration of 0 or less or an invalid rate.
std::int64_t FrameCount(TickTime duration, FrameRate rate);

// Writes the tick count followed by "t", e.g. "29429400t".
std::ostream& operator<<(std::ostream& os, TickTime time);

}  // namespace nuvmediatypes
