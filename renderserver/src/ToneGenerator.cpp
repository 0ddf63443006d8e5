#include "renderserver/ToneGenerator.h"

#include <bit>
#include <cmath>
#include <optional>

namespace veyra::renderserver {

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;
constexpr long double kTwoPiLong = 6.283185307179586476925286766559L;

// A double as odd mantissa x 2^exponent (zero has mantissa 0).
struct Dyadic {
  std::uint64_t mantissa = 0;
  int exponent = 0;
};

Dyadic Decompose(double value) {
  int exponent = 0;
  const double fraction = std::frexp(value, &exponent);  // value = fraction x 2^exponent, 0.5 <= fraction < 1
  auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  exponent -= 53;
  if (mantissa == 0) return {};
  const int zeros = std::countr_zero(mantissa);
  return {mantissa >> zeros, exponent + zeros};
}

// Cycles per sample, frequency / rate, as the exact fraction step / period (step <
// period) of the two doubles. The phase of sample k is then ((k x step) mod period) /
// period cycles, in integers, so it keeps full precision at any index. Empty when the
// fraction's terms do not fit (tones far below a millihertz).
struct CycleStep {
  std::uint64_t step = 0;
  std::uint64_t period = 1;
};

constexpr int kMaxPeriodBits = 62;  // so that a phase plus a step never overflows

std::optional<CycleStep> ExactCycleStep(double frequency, double samplesPerSecond) {
  if (frequency < 0 || !std::isfinite(frequency) || !std::isfinite(samplesPerSecond)) return std::nullopt;
  if (frequency == 0) return CycleStep{};
  const Dyadic f = Decompose(frequency);
  const Dyadic r = Decompose(samplesPerSecond);
  const int shift = f.exponent - r.exponent;
  const int mantissaBits = 64 - std::countl_zero(r.mantissa);
  if (shift < 0) {
    if (mantissaBits - shift > kMaxPeriodBits) return std::nullopt;
    const std::uint64_t period = r.mantissa << -shift;
    return CycleStep{f.mantissa % period, period};
  }
  if (mantissaBits > kMaxPeriodBits || shift > 64) return std::nullopt;
  // f.mantissa x 2^shift mod period, without forming the shifted value.
  const auto step = static_cast<std::uint64_t>(((static_cast<unsigned __int128>(f.mantissa % r.mantissa) << shift) % r.mantissa));
  return CycleStep{step, r.mantissa};
}

// (index x step) mod period, for any index.
std::uint64_t PhaseAt(const CycleStep& cycle, std::int64_t index) {
  const auto period = static_cast<__int128>(cycle.period);
  __int128 reduced = static_cast<__int128>(index) % period;
  if (reduced < 0) reduced += period;
  return static_cast<std::uint64_t>((static_cast<unsigned __int128>(reduced) * cycle.step) % cycle.period);
}

float SampleAtPhase(const CycleStep& cycle, std::uint64_t phase, double amplitude) {
  return static_cast<float>(amplitude * std::sin(kTwoPi * (static_cast<double>(phase) / static_cast<double>(cycle.period))));
}

// For tones whose fraction does not fit: the cycles reduced in long double.
float LongDoubleSample(double frequency, double amplitude, std::int64_t index, double samplesPerSecond) {
  const long double cycles = static_cast<long double>(frequency) * static_cast<long double>(index) / samplesPerSecond;
  return static_cast<float>(amplitude * static_cast<double>(std::sin(kTwoPiLong * (cycles - std::floor(cycles)))));
}

}  // namespace

float ToneSample(double frequency, double amplitude, std::int64_t index, double samplesPerSecond) {
  if (samplesPerSecond <= 0) return 0.0f;
  if (const auto cycle = ExactCycleStep(frequency, samplesPerSecond)) return SampleAtPhase(*cycle, PhaseAt(*cycle, index), amplitude);
  return LongDoubleSample(frequency, amplitude, index, samplesPerSecond);
}

void RenderTones(float* interleaved, std::size_t frames, std::size_t channels, std::int64_t firstIndex,
                 const std::vector<double>& tones, double amplitude, double samplesPerSecond) {
  for (std::size_t c = 0; c < channels; ++c) {
    const double frequency = tones.empty() ? 0.0 : tones[c % tones.size()];
    const auto cycle = samplesPerSecond > 0 ? ExactCycleStep(frequency, samplesPerSecond) : std::nullopt;
    if (tones.empty() || !cycle) {
      for (std::size_t i = 0; i < frames; ++i)
        interleaved[i * channels + c] =
            tones.empty() ? 0.0f : ToneSample(frequency, amplitude, firstIndex + static_cast<std::int64_t>(i), samplesPerSecond);
      continue;
    }
    // The phase advances by one step per sample: the same integers ToneSample finds
    // for each index, without a division per sample.
    std::uint64_t phase = PhaseAt(*cycle, firstIndex);
    for (std::size_t i = 0; i < frames; ++i) {
      interleaved[i * channels + c] = SampleAtPhase(*cycle, phase, amplitude);
      phase += cycle->step;
      if (phase >= cycle->period) phase -= cycle->period;
    }
  }
}

}  // namespace veyra::renderserver
