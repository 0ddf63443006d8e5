// The server's tones: each sample within 1e-6 of the exact sine at any index, and a
// rendered block sample for sample what ToneSample gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "renderserver/ToneGenerator.h"

namespace {

using veyra::renderserver::RenderTones;
using veyra::renderserver::ToneSample;

constexpr long double kTwoPi = 6.283185307179586476925286766559L;
// The LL suffix makes the whole product 64-bit; 124,416,000,000 samples would overflow a 32-bit
// int.
constexpr std::int64_t kThirtyDaysAt48k = 48000LL * 3600 * 24 * 30;

// sin(2 pi x numerator x k / denominator): the phase reduced exactly in integers.
double ExactRationalTone(std::int64_t numerator, std::int64_t denominator, std::int64_t k) {
  // The product is taken in 128 bits, so no 64-bit inputs can overflow it. The remainder drops
  // whole cycles: 440 x 110 % 48000 leaves 400, or 400/48000 of a cycle.
  const auto phase = static_cast<__int128>(numerator) * k % denominator;
  return static_cast<double>(std::sin(kTwoPi * static_cast<long double>(phase) / static_cast<long double>(denominator)));
}

// For indices small enough that long double keeps the phase to far below 1e-9 cycles.
double LongDoubleTone(double frequency, double rate, std::int64_t k) {
  const long double cycles = static_cast<long double>(frequency) * k / rate;
  // Only the fraction of a cycle reaches the sine, so a large index costs no accuracy there: 2.572
  // cycles becomes 0.572.
  return static_cast<double>(std::sin(kTwoPi * (cycles - std::floor(cycles))));
}

TEST(ToneGeneratorTest, SamplesAreWithinAMillionthOfTheExactSine) {
  const struct {
    const char* name;
    double frequency;
    double rate;
    std::int64_t k;
    // Fractional frequencies are scaled to integers, so 100.5 / 44100 becomes 201 / 88200. Sample
    // -5 is checked against 48000 - 5, since one second of 440 Hz is 440 whole cycles.
    double exact;
  } cases[] = {
      {"440 Hz at 48 kHz, sample 0", 440, 48000, 0, 0.0},
      {"440 Hz at 48 kHz, sample 1", 440, 48000, 1, ExactRationalTone(440, 48000, 1)},
      {"440 Hz at 48 kHz, after 30 days", 440, 48000, kThirtyDaysAt48k + 17, ExactRationalTone(440, 48000, kThirtyDaysAt48k + 17)},
      {"440 Hz at 48 kHz, sample 2^40 + 7", 440, 48000, (1LL << 40) + 7, ExactRationalTone(440, 48000, (1LL << 40) + 7)},
      {"100.5 Hz at 44.1 kHz, late", 100.5, 44100, kThirtyDaysAt48k - 3, ExactRationalTone(201, 88200, kThirtyDaysAt48k - 3)},
      {"999999 Hz at 768 kHz, late", 999999, 768000, 987654321987LL, ExactRationalTone(999999, 768000, 987654321987LL)},
      {"660 Hz at 57158 ticks per sample", 660, 705600000.0 / 57158, 9999991, LongDoubleTone(660, 705600000.0 / 57158, 9999991)},
      {"a millihertz tone", 0.001, 48000, 123456789, LongDoubleTone(0.001, 48000, 123456789)},
      {"a sample before the start", 440, 48000, -5, ExactRationalTone(440, 48000, 48000 - 5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(ToneSample(c.frequency, 1.0, c.k, c.rate), c.exact, 1e-6);
    // The tolerance stays absolute and does not shrink with the amplitude.
    EXPECT_NEAR(ToneSample(c.frequency, 0.25, c.k, c.rate), 0.25 * c.exact, 1e-6);
  }
}

TEST(ToneGeneratorTest, ABlockIsToneSampleForEachOfItsSamples) {
  const std::vector<double> tones{440, 100.5, 0.001};
  for (const double rate : {48000.0, 705600000.0 / 57158}) {
    // From 47990 the block crosses the one-second index 48000 after ten frames; the last start
    // lies beyond 32-bit range.
    for (const std::int64_t first : {std::int64_t(0), std::int64_t(47990), (std::int64_t(1) << 40) + 3}) {
      SCOPED_TRACE(testing::Message() << rate << " Hz from sample " << first);
      constexpr std::size_t kFrames = 4096;
      std::vector<float> block(kFrames * tones.size());
      RenderTones(block.data(), kFrames, tones.size(), first, tones, 0.5, rate);
      // Samples are interleaved by frame, one channel per tone: frame 2, channel 1 is at 2 x 3 + 1
      // = 7. The comparison is exact, so even a rounding difference between the two functions
      // fails.
      for (std::size_t i = 0; i < kFrames; ++i)
        for (std::size_t c = 0; c < tones.size(); ++c)
          ASSERT_EQ(block[i * tones.size() + c], ToneSample(tones[c], 0.5, first + std::int64_t(i), rate)) << "sample " << i << " channel " << c;
    }
  }
}

TEST(ToneGeneratorTest, NoTonesOrNoRateIsSilence) {
  // Filled with ones so that a sample RenderTones leaves unwritten fails the check; 64 is 32
  // frames of 2 channels.
  std::vector<float> block(64, 1.0f);
  RenderTones(block.data(), 32, 2, 0, {}, 0.5, 48000);
  for (const float sample : block) EXPECT_EQ(sample, 0.0f);
  EXPECT_EQ(ToneSample(440, 0.5, 100, 0.0), 0.0f);
}

}  // namespace
