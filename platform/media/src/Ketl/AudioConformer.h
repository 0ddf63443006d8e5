#pragma once
// Delivers a clip's audio at another sample rate, by sample index. At the clip's own
// rate samples pass through unchanged; otherwise libsoxr resamples (high quality) in
// one stream that a read continues when it starts where the previous read ended. Any
// other read restarts the stream kPrerollFrames input frames before the asked sample,
// at an input frame whose time is a whole output frame, and drops the output before
// it; so a restarted stream gives the same samples as a continued one, up to the
// resampler's rounding.
// Not synchronised: the owner serialises every call.
#include <cstdint>
#include <memory>
#include <vector>

#include "ClipBlockReader.h"
#include "Velm/AudioBuffer.h"
#include "Velm/IAudioSource.h"
#include "Zyl/InterfaceRef.h"
#include "nuvmediatypes/Time.h"

struct soxr;

namespace Ketl {

class AudioConformer {
 public:
  static constexpr std::int64_t kPrerollFrames = 2048;
  // Largest input stride that keeps restart points aligned; above it the restart point
  // is the nearest input frame (rates whose tick counts share almost no factor).
  static constexpr std::int64_t kMaxAlignStride = 1 << 16;
  static constexpr std::uint32_t kChunkFrames = 4096;

  AudioConformer(Zyl::InterfaceRef<Velm::IAudioSource> clip, nuvmediatypes::FrameRate clipRate,
                 nuvmediatypes::FrameRate outRate, std::uint32_t channels, std::int64_t clipSamples,
                 std::int64_t outSamples);
  ~AudioConformer();
  AudioConformer(const AudioConformer&) = delete;
  AudioConformer& operator=(const AudioConformer&) = delete;

  // Fills every frame of the first min(buffer channels, channels) channels of ioBuffer
  // with the output from `start` on; silence outside [0, output samples). Answers 0,
  // or the failure of a clip read or of the resampler.
  Zyl::ResultCode Read(std::int64_t start, Velm::AudioBuffer& ioBuffer);

 private:
  using Resampler = std::unique_ptr<soxr, void (*)(soxr*)>;

  void CopyThrough(std::int64_t start, Velm::AudioBuffer& ioBuffer, std::uint32_t channels);
  Zyl::ResultCode ReadResampled(std::int64_t start, Velm::AudioBuffer& ioBuffer, std::uint32_t channels);
  Zyl::ResultCode Restart(std::int64_t start);
  // Up to `frames` output frames into mScratch; 0 at the end of the stream.
  std::uint32_t Produce(std::uint32_t frames);

  ClipBlockReader mReader;
  const nuvmediatypes::FrameRate mClipRate;
  const nuvmediatypes::FrameRate mOutRate;
  const std::uint32_t mChannels;
  const std::int64_t mOutSamples;
  Resampler mResampler;
  std::int64_t mNextInput = 0;   // next clip frame the resampler takes
  std::int64_t mNextOutput = 0;  // output frame the resampler gives next
  bool mInputEnded = false;      // the resampler has been told that the clip has ended
  Zyl::ResultCode mResamplerFailure = Zyl::kResult_Success;
  Velm::AudioBuffer mScratch;
  std::vector<const float*> mInputChannels;
  std::vector<float*> mOutputChannels;
};

}  // namespace Ketl
