#pragma once
// The sound of a source: channel c is a sine of tones[c % tones.size()] Hz at the
// given amplitude, phase 0 at sample 0 of the source, so any block can be recomputed
// from its first sample index. Pure; thread-safe.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace veyra::renderserver {

// Sample `index` (from the source's start) of a tone.
float ToneSample(double frequency, double amplitude, std::int64_t index, double samplesPerSecond);

// Fills `frames` interleaved frames of `channels` floats, starting at sample
// `firstIndex`. No tones gives silence.
void RenderTones(float* interleaved, std::size_t frames, std::size_t channels, std::int64_t firstIndex,
                 const std::vector<double>& tones, double amplitude, double samplesPerSecond);

}  // namespace veyra::renderserver
