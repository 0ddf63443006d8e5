// Profile positions against a clip's frames and samples: the clip's own rate maps every
// position to the same frame (also rates that are no whole number of ticks), other
// rates to the frame that holds the position's start, and sound follows MLT's rounding
// of sample positions exactly, with no drift after hours or past 2^31 samples.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ProfileTime.h"

namespace {

using nuvmediatypes::FrameRate;
using nuvmediatypes::RatioTime;
using veyramlt::ProfileRate;
using veyramlt::ProfileTime;

constexpr std::int64_t kTicks = nuvmediatypes::kTicksPerSecond;

struct ClipRate {
  const char* name;
  RatioTime perSecond;
};

const ClipRate kClipRates[] = {
    {"24000/1001", RatioTime(24000, 1001)},
    {"30000/1001", RatioTime(30000, 1001)},
    {"25", RatioTime(25)},
    {"60", RatioTime(60)},
    {"13 (no whole ticks)", RatioTime(13)},
    {"1000", RatioTime(1000)},
    {"1/1000", RatioTime(1, 1000)},
    {"7/3 (no whole ticks)", RatioTime(7, 3)},
};

TEST(ProfileTime, TheClipsOwnRateShowsEveryPositionsOwnFrame) {
  for (const ClipRate& clip : kClipRates) {
    SCOPED_TRACE(clip.name);
    const FrameRate rate = FrameRate::FromRate(clip.perSecond);
    const ProfileRate profile = ProfileTime::RateOf(rate);
    // The carried rate exactly: num / den frames a second is kTicks / ticksPerFrame.
    EXPECT_EQ(__int128(profile.num) * rate.ticksPerFrame, __int128(profile.den) * kTicks);
    EXPECT_LE(profile.num, INT32_MAX);
    EXPECT_LE(profile.den, INT32_MAX);
    for (const std::int64_t position : {0LL, 1LL, 2LL, 719LL, 720LL, 86399LL, 1000000LL, 2147483646LL})
      EXPECT_EQ(ProfileTime::ClipFrameAt(profile, rate, position), position) << position;
    for (const std::int64_t frames : {1LL, 104LL, 720LL, 2000000LL})
      EXPECT_EQ(ProfileTime::Length(profile, rate, frames), frames) << frames;
  }
}

TEST(ProfileTime, RatesReduceToTheFractionsProfilesUse) {
  const struct {
    RatioTime perSecond;
    std::int64_t num, den;
  } rows[] = {{RatioTime(24000, 1001), 24000, 1001},
              {RatioTime(30), 30, 1},
              {RatioTime(1, 1000), 1, 1000},
              {RatioTime(60000, 1001), 60000, 1001}};
  for (const auto& row : rows) {
    const ProfileRate rate = ProfileTime::RateOf(FrameRate::FromRate(row.perSecond));
    EXPECT_EQ(rate.num, row.num);
    EXPECT_EQ(rate.den, row.den);
  }
}

TEST(ProfileTime, AFractionTooLargeForProfilesIsTheNearestThatFits) {
  // 1 / 970.0001 frames a second: ticks that share no large factor with the second's.
  const FrameRate rate(684432000071);
  const ProfileRate nearest = ProfileTime::RateOf(rate);
  ASSERT_TRUE(nearest.IsValid());
  EXPECT_LE(nearest.num, INT32_MAX);
  EXPECT_LE(nearest.den, INT32_MAX);
  const double exact = double(kTicks) / double(rate.ticksPerFrame);
  EXPECT_NEAR(double(nearest.num) / double(nearest.den), exact, exact * 1e-9);
}

// floor(a / b) for b > 0, for the expectations.
std::int64_t Floor(__int128 a, __int128 b) {
  return static_cast<std::int64_t>(a / b - ((a % b != 0 && a < 0) ? 1 : 0));
}

TEST(ProfileTime, AnotherProfileRateShowsTheFrameThatHoldsThePositionsStart) {
  const struct {
    const char* name;
    ProfileRate profile;
    RatioTime clip;
  } rows[] = {{"25 profile, 24000/1001 clip", {25, 1}, RatioTime(24000, 1001)},
              {"30000/1001 profile, 25 clip", {30000, 1001}, RatioTime(25)},
              {"50 profile, 13 clip", {50, 1}, RatioTime(13)},
              {"24 profile, 60 clip", {24, 1}, RatioTime(60)}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const FrameRate rate = FrameRate::FromRate(row.clip);
    for (std::int64_t position = 0; position < 3000; position += 7) {
      // The position starts at position x den / num seconds, frame N of the clip at
      // N x ticksPerFrame ticks.
      const std::int64_t expected =
          Floor(__int128(position) * row.profile.den * kTicks, __int128(row.profile.num) * rate.ticksPerFrame);
      EXPECT_EQ(ProfileTime::ClipFrameAt(row.profile, rate, position), expected) << position;
    }
    // Length: the positions whose frame lies within the clip.
    const std::int64_t frames = 1234;
    const std::int64_t length = ProfileTime::Length(row.profile, rate, frames);
    EXPECT_LT(ProfileTime::ClipFrameAt(row.profile, rate, length - 1), frames);
    EXPECT_GE(ProfileTime::ClipFrameAt(row.profile, rate, length), frames);
  }
}

TEST(ProfileTime, LengthStopsAtMltsLargestPosition) {
  const FrameRate rate = FrameRate::FromRate(RatioTime(1000));
  EXPECT_EQ(ProfileTime::Length({1000, 1}, rate, std::int64_t(1) << 40), INT32_MAX);
  EXPECT_EQ(ProfileTime::Length({1000, 1}, rate, 0), 0);
  EXPECT_EQ(ProfileTime::Length({0, 1}, rate, 10), 0);
}

TEST(ProfileTime, SoundStartsAtTheNearestSampleWithoutDrift) {
  const struct {
    const char* name;
    ProfileRate profile;
    std::int64_t samplesPerSecond;
  } rows[] = {{"30000/1001 at 48 kHz", {30000, 1001}, 48000},
              {"24000/1001 at 44.1 kHz", {24000, 1001}, 44100},
              {"25 at 48 kHz", {25, 1}, 48000},
              {"60 at 96 kHz", {60, 1}, 96000},
              {"13 at 8 kHz", {13, 1}, 8000}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const FrameRate sampleRate = FrameRate::FromRate(row.samplesPerSecond);
    // Ten hours and more: the positions past 2^31 samples included.
    for (const std::int64_t position : {0LL, 1LL, 2LL, 3LL, 4LL, 5LL, 1078920LL, 1078921LL, 50000000LL, 2147483000LL}) {
      // MLT's rule, position x rate / fps + 0.5 floored, in whole numbers.
      const auto first = [&](std::int64_t p) {
        return Floor(__int128(2) * p * row.profile.den * row.samplesPerSecond + row.profile.num,
                     __int128(2) * row.profile.num);
      };
      const veyramlt::SampleSpan span = ProfileTime::SamplesOf(row.profile, sampleRate, position);
      EXPECT_EQ(span.first, first(position)) << position;
      EXPECT_EQ(span.count, first(position + 1) - first(position)) << position;
    }
  }
  // Back to back: every sample is played once.
  const FrameRate rate = FrameRate::FromRate(48000);
  std::int64_t next = 0;
  for (std::int64_t position = 0; position < 30000; ++position) {
    const veyramlt::SampleSpan span = ProfileTime::SamplesOf({30000, 1001}, rate, position);
    ASSERT_EQ(span.first, next) << position;
    next += span.count;
  }
  EXPECT_EQ(next, 30000LL * 1001 * 48000 / 30000);
}

TEST(ProfileTime, AClipLongerThan2To31SamplesKeepsCounting) {
  // 25 frames a second at 48 kHz: 1920 samples a frame, for ever.
  const FrameRate rate = FrameRate::FromRate(48000);
  const std::int64_t position = 1200000;  // 13 h 20 min
  const veyramlt::SampleSpan span = ProfileTime::SamplesOf({25, 1}, rate, position);
  EXPECT_EQ(span.first, position * 1920);
  EXPECT_GT(span.first, std::int64_t(INT32_MAX));
  EXPECT_EQ(span.count, 1920);
}

}  // namespace
