#include "source/AudioStream.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include "Tov/ApplicationType.h"
#include "host/TraceLine.h"
#include "link/ReusedCallGate.h"
#include "source/SharedMemoryRetry.h"

namespace VeyraMedia {

namespace {

using nuvmediatypes::TickTime;

// The host's legacy 5.1 layout, taken once when the library is loaded.
const nuvmediatypes::AudioChannelLayout kLegacy51Layout = nuvmediatypes::CreateLegacy51ChannelLayout();

// Host kinds in which 32-channel sources (image-editor documents, photo catalogs) are heard.
constexpr std::int32_t kHostKindRastel = 8;
constexpr std::int32_t kHostKindGlimra = 11;
constexpr std::size_t kDiscreteChannelCount = 32;

bool HasLabel(const nuvmediatypes::AudioChannelLayout& layout, std::uint32_t label) {
  return std::any_of(layout.begin(), layout.end(),
                     [label](const nuvmediatypes::AudioChannelDescription& channel) { return channel.label == label; });
}

// 0 mono (label 0), 1 stereo (100 then 101), 2 six channels holding every legacy 5.1
// label, 3 any 32 channels, -1 anything else.
std::int32_t ChannelTypeCode(const nuvmediatypes::AudioChannelLayout& layout) {
  switch (layout.size()) {
    case 1:
      return layout[0].label == nuvmediatypes::kAudioChannelLabel_Discrete ? 0 : -1;
    case 2:
      return layout[0].label == nuvmediatypes::kAudioChannelLabel_Left &&
                     layout[1].label == nuvmediatypes::kAudioChannelLabel_Right
                 ? 1
                 : -1;
    case 6:
      return std::all_of(kLegacy51Layout.begin(), kLegacy51Layout.end(),
                         [&layout](const nuvmediatypes::AudioChannelDescription& channel) {
                           return HasLabel(layout, channel.label);
                         })
                 ? 2
                 : -1;
    case kDiscreteChannelCount:
      return 3;
    default:
      return -1;
  }
}

// A source has usable audio when it says so, except that a 32-channel source is silent
// in every host but the two that offer such sources. Asked afresh by every read.
bool HasUsableAudio(const veyra::Source& source) {
  if (!source.HasAudio()) return false;
  const std::int32_t hostKind = Tov::GetApplicationType();
  if (hostKind == kHostKindRastel || hostKind == kHostKindGlimra) return true;
  return source.GetAudioChannelLayout().size() != kDiscreteChannelCount;
}

// The time of sample `index` at `rate`; none when it does not fit in a tick count, so
// that no position, not even the smallest tick count, matches it.
std::optional<TickTime> SampleTime(std::int64_t index, nuvmediatypes::FrameRate rate) {
  std::int64_t ticks = 0;
  if (__builtin_mul_overflow(index, rate.Get(), &ticks)) return std::nullopt;
  return TickTime(ticks);
}

// Copies the frames of an interleaved block into the planar buffer: channel c gets the
// floats at c, c + channels, c + 2 x channels ... At most the buffer's frames and
// channels are written; the block's excess is dropped. Reads no byte past `frames`
// whole frames. The block may be unaligned, so floats are read bytewise.
void DeinterleaveInto(Velm::AudioBuffer& buffer, const std::uint8_t* data, std::size_t frames, std::size_t channels) {
  const std::size_t writable = std::min<std::size_t>(frames, buffer.GetBufferSize());
  const std::size_t targets = std::min<std::size_t>(channels, buffer.GetNumChannels());
  if (writable == 0 || targets == 0) return;
  if (channels == 1) {
    std::memcpy(buffer[0], data, writable * sizeof(float));
    return;
  }
  const std::size_t frameBytes = channels * sizeof(float);
  for (std::size_t c = 0; c < targets; ++c) {
    float* out = buffer[static_cast<std::uint32_t>(c)];
    const std::uint8_t* in = data + c * sizeof(float);
    for (std::size_t i = 0; i < writable; ++i, in += frameBytes) std::memcpy(out + i, in, sizeof(float));
  }
}

// Ends the access to a delivered block's bytes when it goes out of scope.
class BlockDataAccess {
 public:
  explicit BlockDataAccess(xlane::BinaryReference& block) : mBlock(block), mData(block.GetData()) {}
  ~BlockDataAccess() {
    if (mData) mBlock.ReleaseData(mData);
  }
  BlockDataAccess(const BlockDataAccess&) = delete;
  BlockDataAccess& operator=(const BlockDataAccess&) = delete;
  const std::uint8_t* Data() const { return mData; }

 private:
  xlane::BinaryReference& mBlock;
  const std::uint8_t* const mData;
};

// The clip's length in samples at its own rate, in 64 bits: a day at 48 kHz is past 2^32.
std::int64_t ClipSampleCount(const veyra::Source& source) {
  return nuvmediatypes::RatioTimeToTime(source.GetDuration()).ToFrame64(source.GetAudioSampleRate());
}

// The cached copy serves a read only when it has the caller's shape: a buffer of
// another size asks for another block.
bool SameShape(const Velm::AudioBuffer& a, const Velm::AudioBuffer& b) {
  return a.GetNumChannels() == b.GetNumChannels() && a.GetBufferSize() == b.GetBufferSize();
}

}  // namespace

nuvmediatypes::FrameRate AudioStream::SampleRate() { return mLink.Copy()->GetAudioSampleRate(); }

std::int32_t AudioStream::ChannelType() { return ChannelTypeCode(mLink.Copy()->GetAudioChannelLayout()); }

std::uint32_t AudioStream::ChannelCount() {
  return static_cast<std::uint32_t>(mLink.Copy()->GetAudioChannelLayout().size());
}

nuvmediatypes::AudioChannelLayout AudioStream::ChannelLayout() { return mLink.Copy()->GetAudioChannelLayout(); }

bool AudioStream::IsUsable() { return HasUsableAudio(*mLink.Copy()); }

Zyl::ResultCode AudioStream::ReadAt(Velm::AudioBuffer& ioBuffer, TickTime inPosition, bool reopen) {
  const nuvcore::threads::ScopedLock readLock(mReadLock);
  boost::shared_ptr<veyra::Source> source;
  std::int64_t nextSample = 0;
  bool streaming = false;
  {
    const nuvcore::threads::ScopedLock lock(mLink.Mutex());
    source = mLink.GetLocked();
    nextSample = mNextSampleIndex;
    // A stream of a lost link goes on where it stood, as if it had not been lost.
    streaming = mRenderer != nullptr || mResume;
    if (!HasUsableAudio(*source)) {
      ioBuffer.Zero();
      return Zyl::kResult_Success;
    }
    const auto cached = mLastBlock.find(inPosition);
    if (cached != mLastBlock.end() && SameShape(cached->second, ioBuffer)) {
      ioBuffer = cached->second;
      return Zyl::kResult_Success;
    }
  }

  const nuvmediatypes::FrameRate rate = SampleRate();
  const std::optional<TickTime> continuation = SampleTime(nextSample, rate);
  // A stream lost to a failed acquisition is opened again by a read that is told of
  // failures; ReadAtPosition's callers move on to another position, which reopens it.
  const bool lost = reopen && !streaming && nextSample < ClipSampleCount(*source);
  Zyl::ResultCode result = Zyl::kResult_Success;
  if (continuation && inPosition == *continuation && inPosition != nuvmediatypes::kTime_Zero && !lost) {
    VEYRA_TRACE_LINE(10, "Reading audio for position: ", inPosition);
    // A failed continuation leaves the buffer as it was; the host's next read then no
    // longer continues the stream and restarts it.
    result = ReadNext(ioBuffer, false);
  } else {
    VEYRA_TRACE_LINE(10, "Audio reset to position: ", inPosition);
    result = RenderBlock(ioBuffer, true, inPosition);
    LastBlockMap dropped;
    const nuvcore::threads::ScopedLock lock(mLink.Mutex());
    dropped.swap(mLastBlock);
  }
  // A stream that has reached the clip's end has nothing more to give: a read from
  // there on is the end of the sound, not a failure.
  if (Zyl::Failed(result) && inPosition.ToFrame64(rate) >= ClipSampleCount(*source)) result = Zyl::kResult_Success;

  // The copy is made before the lock; the previous one is freed after it. A failed
  // read keeps nothing, so that the same position asked again is rendered again.
  LastBlockMap latest;
  if (Zyl::Succeeded(result)) latest.emplace(inPosition, Velm::AudioBuffer(ioBuffer));
  {
    const nuvcore::threads::ScopedLock lock(mLink.Mutex());
    latest.swap(mLastBlock);
  }
  return result;
}

Zyl::ResultCode AudioStream::ReadNext(Velm::AudioBuffer& ioBuffer, bool restart) {
  return RenderBlock(ioBuffer, restart, nuvmediatypes::kTime_Zero);
}

void AudioStream::LinkReplacedLocked() {
  if (!mRenderer) return;
  mRenderer.reset();
  mResume = true;
}

boost::shared_ptr<veyra::AudioRenderer> AudioStream::OpenStream(ReusedCallGate& gate,
                                                                boost::shared_ptr<veyra::Source>& source,
                                                                TickTime start, std::uint32_t count) {
  const nuvmediatypes::RatioTime startSeconds = nuvmediatypes::TimeToRatioTime(start);
  boost::shared_ptr<veyra::AudioRenderer> renderer;
  for (bool healed = false;; healed = true) {
    veyra::AudioRenderOptions options;
    options.SetAudioChannelLayout(source->GetAudioChannelLayout());
    options.SetSampleRate(source->GetAudioSampleRate());
    gate.CallForPointer([&](auto holder) { source->GetAudioRenderer(holder, options, startSeconds, count); }, renderer);
    if (renderer || healed) return renderer;
    // A lost link: the clip is opened again and the stream asked for once more there.
    boost::shared_ptr<veyra::Source> reached = mLink.HealAfterLoss(source);
    if (!reached) return {};
    source = std::move(reached);
  }
}

boost::shared_ptr<veyra::AudioRenderer> AudioStream::ResumeStream(ReusedCallGate& gate,
                                                                  boost::shared_ptr<veyra::Source>& source) {
  TickTime start;
  std::uint32_t count = 0;
  std::int64_t next = 0;
  {
    const nuvcore::threads::ScopedLock lock(mLink.Mutex());
    if (!mResume) return mRenderer;
    start = mStreamStart;
    count = mStreamCount;
    next = mNextSampleIndex;
  }
  boost::shared_ptr<veyra::AudioRenderer> renderer = OpenStream(gate, source, start, count);
  if (!renderer) return {};
  // The stream's frames count from its start: the new stream begins where the lost one stood.
  renderer->ContinueFrom(next - start.ToFrame64(source->GetAudioSampleRate()));
  boost::shared_ptr<veyra::AudioRenderer> previous;
  const nuvcore::threads::ScopedLock lock(mLink.Mutex());
  // Another read opened a stream meanwhile (or restarted it elsewhere): that one stands.
  if (!mResume || mNextSampleIndex != next) return mRenderer;
  previous = std::exchange(mRenderer, renderer);
  mResume = false;
  return renderer;
}

Zyl::ResultCode AudioStream::RenderBlock(Velm::AudioBuffer& buffer, bool restart, TickTime start) {
  ReusedCallGate gate;
  boost::shared_ptr<veyra::Source> source = mLink.Copy();
  if (!HasUsableAudio(*source)) {
    buffer.Zero();
    return Zyl::kResult_Success;
  }

  boost::shared_ptr<veyra::AudioRenderer> renderer;
  if (restart) {
    const auto count = static_cast<std::uint32_t>(buffer.GetBufferSize() * source->GetAudioChannelLayout().size());
    renderer = OpenStream(gate, source, start, count);
    const std::int64_t startSample = start.ToFrame64(SampleRate());
    // Declared before the lock so that the old stream is let go after it is released.
    boost::shared_ptr<veyra::AudioRenderer> previous;
    const nuvcore::threads::ScopedLock lock(mLink.Mutex());
    previous = std::exchange(mRenderer, renderer);
    mNextSampleIndex = startSample;
    mStreamStart = start;
    mStreamCount = count;
    mResume = false;
  } else {
    renderer = ResumeStream(gate, source);
  }
  if (!renderer) return Zyl::kResult_Failure;

  boost::shared_ptr<xlane::BinaryReference> block;
  Zyl::ResultCode rendered = Zyl::kResult_Failure;
  // A block that could not be had for want of shared memory is asked for again once the
  // frame cache made room, as for a frame; the stream resumes where that block began.
  // A block lost with the link is asked for once more of the clip opened again, from
  // where the stream stood.
  bool healed = false;
  for (std::int32_t failedAnswers = 0;;) {
    // Shared with the callback: a wait that ends early leaves it a place to write.
    const auto answered = std::make_shared<std::atomic<std::int32_t>>(veyra::kConnectionStatus_Failed);
    const nuvcore::utility::Guid requestID = nuvcore::utility::Guid::CreateUnique();
    rendered = gate.CallAndWait(
        [&](CallCompletion<boost::shared_ptr<xlane::BinaryReference>> completion) {
          renderer->RenderAudio(
              [completion = std::move(completion), answered](nuvcore::utility::Guid,
                                                             boost::shared_ptr<xlane::BinaryReference> data,
                                                             std::int32_t status) {
                answered->store(status);
                completion.Finish(status == veyra::kConnectionStatus_Success, std::move(data));
              },
              requestID);
        },
        block);
    if (answered->load() == veyra::kConnectionStatus_ServerLost && !healed) {
      healed = true;
      if (!mLink.HealAfterLoss(source)) break;
      source = mLink.Copy();
      renderer = ResumeStream(gate, source);
      if (!renderer) break;
      continue;
    }
    if (answered->load() != veyra::kConnectionStatus_OutOfResources || ++failedAnswers >= kMaxFailedAnswers) break;
    MakeRoomForBlock(failedAnswers);
  }
  if (Zyl::Failed(rendered) || !block) return Zyl::kResult_Failure;

  const BlockDataAccess access(*block);
  if (!access.Data()) return Zyl::kResult_Failure;
  const std::size_t size = block->GetSize();
  if (size == 0) return Zyl::kResult_Success;

  const std::size_t channels = source->GetAudioChannelLayout().size();
  // Without channels no frame can be told apart: nothing is written and the stream
  // stays where it was.
  if (channels == 0) return Zyl::kResult_Failure;
  const std::size_t frames = size / (sizeof(float) * channels);
  DeinterleaveInto(buffer, access.Data(), frames, channels);

  const std::int64_t total = ClipSampleCount(*source);
  {
    boost::shared_ptr<veyra::AudioRenderer> ended;
    const nuvcore::threads::ScopedLock lock(mLink.Mutex());
    // A block of a stream that another read has replaced meanwhile does not move the new one.
    if (mRenderer == renderer) {
      // Compared before adding, so that no index can overflow.
      const auto delivered =
          static_cast<std::int64_t>(std::min<std::size_t>(frames, std::numeric_limits<std::int32_t>::max()));
      if (mNextSampleIndex >= total - delivered) {
        ended = std::move(mRenderer);
        mNextSampleIndex = total;
      } else {
        mNextSampleIndex += delivered;
      }
    }
  }
  buffer.NotifyWritten();
  return Zyl::kResult_Success;
}

}  // namespace VeyraMedia
