#include "ClipBlockReader.h"

#include <algorithm>
#include <utility>

namespace Ketl {

ClipBlockReader::ClipBlockReader(Zyl::InterfaceRef<Velm::IAudioSource> clip, nuvmediatypes::FrameRate rate,
                                 std::uint32_t channels, std::int64_t sampleCount)
    : mClip(std::move(clip)), mChecked(mClip.Query<Velm::ICheckedAudioSource>()), mRate(rate), mSampleCount(std::max<std::int64_t>(sampleCount, 0)),
      mBlock(channels, kBlockFrames) {}

ClipBlockReader::Span ClipBlockReader::Fetch(std::int64_t sample) {
  if (sample < 0 || sample >= mSampleCount) return {};
  // After a failed read nothing more is read until the owner has taken the failure.
  if (Zyl::Failed(mFailure)) return {};
  const std::int64_t index = sample / kBlockFrames;
  const std::int64_t blockStart = index * kBlockFrames;
  if (index != mBlockIndex) {
    mBlockIndex = -1;
    // Silence where the clip delivers fewer frames than asked for.
    mBlock.Zero();
    const nuvmediatypes::TickTime position = nuvmediatypes::FrameToTime(blockStart, mRate);
    const Zyl::ResultCode result = mChecked ? mChecked->ReadAtPositionChecked(nullptr, mBlock, position)
                                            : mClip->ReadAtPosition(nullptr, mBlock, position);
    // A failed block is not kept: asked for again, it is read again.
    if (Zyl::Failed(result)) {
      mFailure = result;
      return {};
    }
    mBlockIndex = index;
  }
  const auto offset = static_cast<std::uint32_t>(sample - blockStart);
  const std::int64_t valid = std::min<std::int64_t>(kBlockFrames, mSampleCount - blockStart);
  return Span{&mBlock, offset, static_cast<std::uint32_t>(valid - offset)};
}

Zyl::ResultCode ClipBlockReader::TakeFailure() { return std::exchange(mFailure, Zyl::kResult_Success); }

}  // namespace Ketl
