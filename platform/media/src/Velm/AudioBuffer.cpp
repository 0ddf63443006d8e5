/*
 * Holds audio samples in one float array, channel after channel, starting out silent. The channel
 * and frame counts must match the array's size, so copies and moves update all three together.
 */
#include "Velm/AudioBuffer.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "nuvcore/config/Error.h"

namespace Velm {

AudioBuffer::AudioBuffer(std::uint32_t numChannels, std::uint32_t numFrames)
    : mNumChannels(numChannels), mNumFrames(numFrames), mSamples(std::size_t(numChannels) * numFrames, 0.0f) {}

// The written count is not taken from the source; copy assignment likewise leaves the target's own
// count alone.
AudioBuffer::AudioBuffer(const AudioBuffer& other)
    : mNumChannels(other.mNumChannels), mNumFrames(other.mNumFrames), mSamples(other.mSamples) {}

AudioBuffer& AudioBuffer::operator=(const AudioBuffer& other) {
  if (this == &other) return *this;
  mNumChannels = other.mNumChannels;
  mNumFrames = other.mNumFrames;
  mSamples = other.mSamples;
  return *this;
}

// The source ends up with zero channels and frames, matching its emptied array, so indexing it
// fails the channel check.
AudioBuffer::AudioBuffer(AudioBuffer&& other) noexcept
    : mNumChannels(std::exchange(other.mNumChannels, 0)),
      mNumFrames(std::exchange(other.mNumFrames, 0)),
      mSamples(std::move(other.mSamples)) {
  other.mSamples.clear();
}

AudioBuffer& AudioBuffer::operator=(AudioBuffer&& other) noexcept {
  if (this == &other) return *this;
  mNumChannels = std::exchange(other.mNumChannels, 0);
  mNumFrames = std::exchange(other.mNumFrames, 0);
  mSamples = std::move(other.mSamples);
  other.mSamples.clear();
  return *this;
}

float* AudioBuffer::operator[](std::uint32_t channel) {
  NUV_REQUIRE(channel < mNumChannels, "Velm::AudioBuffer::operator[]");
  // With 480 frames, channel 1 starts at sample 480. Widening before the multiplication avoids
  // 32-bit overflow.
  return mSamples.data() + std::size_t(channel) * mNumFrames;
}

const float* AudioBuffer::operator[](std::uint32_t channel) const {
  NUV_REQUIRE(channel < mNumChannels, "Velm::AudioBuffer::operator[]");
  return mSamples.data() + std::size_t(channel) * mNumFrames;
}

void AudioBuffer::Zero() { std::fill(mSamples.begin(), mSamples.end(), 0.0f); }

void AudioBuffer::NotifyWritten() { ++mWrittenCount; }

// Compares bits, not values: 0.0 and -0.0 differ, while identical NaNs match. Empty buffers skip
// memcmp, as their data pointer may be null.
bool operator==(const AudioBuffer& a, const AudioBuffer& b) {
  if (a.mNumChannels != b.mNumChannels || a.mNumFrames != b.mNumFrames) return false;
  return a.mSamples.empty() || std::memcmp(a.mSamples.data(), b.mSamples.data(), a.mSamples.size() * sizeof(float)) == 0;
}

}  // namespace Velm
