#pragma once
// A planar buffer of 32-bit float samples: GetNumChannels() channels of GetBufferSize()
// frames each. operator[](c) is channel c's contiguous array. Copies are deep.
// Not synchronised: one buffer is used by one thread at a time.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Velm {

class AudioBuffer {
 public:
  AudioBuffer() = default;
  // All samples start at zero.
  AudioBuffer(std::uint32_t numChannels, std::uint32_t numFrames);
  AudioBuffer(const AudioBuffer& other);
  AudioBuffer& operator=(const AudioBuffer& other);
  AudioBuffer(AudioBuffer&& other) noexcept;
  AudioBuffer& operator=(AudioBuffer&& other) noexcept;
  virtual ~AudioBuffer() = default;

  // Frames per channel.
  std::uint32_t GetBufferSize() const { return mNumFrames; }
  std::uint32_t GetNumChannels() const { return mNumChannels; }
  // Channel c's samples; a channel index out of range is a contract violation.
  float* operator[](std::uint32_t channel);
  const float* operator[](std::uint32_t channel) const;
  // Sets every sample to zero.
  void Zero();
  // Called by a writer once after it has written samples into the buffer. This buffer
  // counts the calls (GetWrittenCount); a subclass may add its own reaction.
  virtual void NotifyWritten();
  std::uint64_t GetWrittenCount() const { return mWrittenCount; }

  // Same shape and the same sample values, bit for bit.
  friend bool operator==(const AudioBuffer& a, const AudioBuffer& b);

 private:
  std::uint32_t mNumChannels = 0;
  std::uint32_t mNumFrames = 0;
  std::uint64_t mWrittenCount = 0;
  std::vector<float> mSamples;  // channel c at [c * mNumFrames, (c + 1) * mNumFrames)
};

}  // namespace Velm
