#pragma once
// Reads a clip's audio through Velm::IAudioSource::ReadAtPosition in blocks of
// kBlockFrames frames at block-aligned positions, so that consecutive blocks continue
// the clip's render stream, and keeps the last block. Frames past the clip's end, and
// frames a read did not deliver, are silence. A clip that offers
// Velm::ICheckedAudioSource is read through it, so that a block the clip could not
// render is a failure (TakeFailure) and is read again when asked for again, not
// silence. Not synchronised: the owner serialises.
#include <cstdint>

#include "Velm/AudioBuffer.h"
#include "Velm/IAudioSource.h"
#include "Velm/ICheckedAudioSource.h"
#include "Zyl/InterfaceRef.h"
#include "nuvmediatypes/Time.h"

namespace Ketl {

class ClipBlockReader {
 public:
  static constexpr std::uint32_t kBlockFrames = 4096;

  // Samples of the block from `offset` on; `frames` is 0 at or after the clip's end.
  struct Span {
    const Velm::AudioBuffer* block = nullptr;
    std::uint32_t offset = 0;
    std::uint32_t frames = 0;
  };

  ClipBlockReader(Zyl::InterfaceRef<Velm::IAudioSource> clip, nuvmediatypes::FrameRate rate,
                  std::uint32_t channels, std::int64_t sampleCount);

  // The samples from `sample` (0 <= sample) to the end of its block or of the clip;
  // nothing (frames 0) when the read failed, and from then on until TakeFailure.
  Span Fetch(std::int64_t sample);
  // The first failure a clip read answered since the last call, else 0; clears it.
  Zyl::ResultCode TakeFailure();

  std::int64_t GetSampleCount() const { return mSampleCount; }

 private:
  Zyl::InterfaceRef<Velm::IAudioSource> mClip;
  Zyl::InterfaceRef<Velm::ICheckedAudioSource> mChecked;  // empty when the clip does not offer it
  nuvmediatypes::FrameRate mRate;
  std::int64_t mSampleCount;
  Velm::AudioBuffer mBlock;
  std::int64_t mBlockIndex = -1;
  Zyl::ResultCode mFailure = Zyl::kResult_Success;
};

}  // namespace Ketl
