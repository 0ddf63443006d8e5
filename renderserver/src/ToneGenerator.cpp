#include "veyra/renderserver/ToneGenerator.h"

#include <cmath>

namespace veyra::renderserver {

namespace {

constexpr long double kTwoPi = 6.283185307179586476925286766559L;

// The phase of sample `index` as a fraction of a cycle, reduced before it is scaled so
// that late samples keep their precision.
long double CycleFraction(double frequency, std::int64_t index, double samplesPerSecond) {
  const long double cycles = static_cast<long double>(frequency) * static_cast<long double>(index) / samplesPerSecond;
  return cycles - std::floor(cycles);
}

}  // namespace

float ToneSample(double frequency, double amplitude, std::int64_t index, double samplesPerSecond) {
  if (samplesPerSecond <= 0) return 0.0f;
  return static_cast<float>(amplitude * static_cast<double>(std::sin(kTwoPi * CycleFraction(frequency, index, samplesPerSecond))));
}

void RenderTones(float* interleaved, std::size_t frames, std::size_t channels, std::int64_t firstIndex,
                 const std::vector<double>& tones, double amplitude, double samplesPerSecond) {
  for (std::size_t c = 0; c < channels; ++c) {
    const double frequency = tones.empty() ? 0.0 : tones[c % tones.size()];
    for (std::size_t i = 0; i < frames; ++i)
      interleaved[i * channels + c] =
          tones.empty() ? 0.0f : ToneSample(frequency, amplitude, firstIndex + static_cast<std::int64_t>(i), samplesPerSecond);
  }
}

}  // namespace veyra::renderserver
