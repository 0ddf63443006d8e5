#include "ClipBlockReader.h"

#include <algorithm>
#include <utility>

namespace Ketl {

ClipBlockReader::ClipBlockReader(Zyl::InterfaceRef<Velm::IAudioSource> clip, nuvmediatypes::FrameRate rate,
                                 std::uint32_t channels, std::int64_t sampleCount)
    : mClip(std::move(clip)), mRate(rate), mSampleCount(std::max<std::int64_t>(sampleCount, 0)),
      mBlock(channels, kBlockFrames) {}

ClipBlockReader::Span ClipBlockReader::Fetch(std::int64_t sample) {
  if (sample < 0 || sample >= mSampleCount) return {};
  const std::int64_t index = sample / kBlockFrames;
  const std::int64_t blockStart = index * kBlockFrames;
  if (index != mBlockIndex) {
    mBlockIndex = -1;
    // Silence where the clip delivers fewer frames than asked for.
    mBlock.Zero();
    const Zyl::ResultCode result =
        mClip->ReadAtPosition(nullptr, mBlock, nuvmediatypes::FrameToTime(blockStart, mRate));
    if (Zyl::Failed(result) && Zyl::Succeeded(mFailure)) mFailure = result;
    mBlockIndex = index;
  }
  const auto offset = static_cast<std::uint32_t>(sample - blockStart);
  const std::int64_t valid = std::min<std::int64_t>(kBlockFrames, mSampleCount - blockStart);
  return Span{&mBlock, offset, static_cast<std::uint32_t>(valid - offset)};
}

Zyl::ResultCode ClipBlockReader::TakeFailure() { return std::exchange(mFailure, Zyl::kResult_Success); }

}  // namespace Ketl
