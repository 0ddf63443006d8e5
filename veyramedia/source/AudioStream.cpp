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
  std::optional<TickTime> continuation;
  std::uint64_t contentChanges = 0;
  bool streaming = false;
  {
    const nuvcore::threads::ScopedLock lock(mLink.Mutex());
    source = mLink.GetLocked();
    continuation = SampleTime(mNextSampleIndex, mStreamRate);
    contentChanges = mContentChanges;
    // A stream of a replaced link source goes on where it stood, as if it had not been replaced.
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

  const nuvmediatypes::FrameRate rate = source->GetAudioSampleRate();
  const std::int64_t total = ClipSampleCount(*source);
  // A stream lost to a failed acquisition is opened again by a read that is told of
  // failures; ReadAtPosition's callers move on to another position, which reopens it.
  const bool lost = reopen && !streaming && continuation && continuation->ToFrame64(rate) < total;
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
  if (Zyl::Failed(result) && inPosition.ToFrame64(rate) >= total) result = Zyl::kResult_Success;

  // The copy is made before the lock; the previous one is freed after it. A failed
  // read keeps nothing, so that the same position asked again is rendered again; nor
  // does a read during which a refresh changed the content: its block is the old one.
  LastBlockMap latest;
  if (Zyl::Succeeded(result)) latest.emplace(inPosition, Velm::AudioBuffer(ioBuffer));
  {
    const nuvcore::threads::ScopedLock lock(mLink.Mutex());
    if (mContentChanges != contentChanges) latest.clear();
    latest.swap(mLastBlock);
  }
  return result;
}

Zyl::ResultCode AudioStream::ReadNext(Velm::AudioBuffer& ioBuffer, bool restart) {
  return RenderBlock(ioBuffer, restart, nuvmediatypes::kTime_Zero);
}

AudioStream::Released AudioStream::LinkReplacedLocked(bool contentChanged) {
  Released released;
  if (contentChanged) {
    ++mContentChanges;
    released.lastBlock.swap(mLastBlock);
  }
  if (!mRenderer) return released;
  released.renderer = std::move(mRenderer);
  released.source = std::move(mStreamSource);
  mResume = true;
  return released;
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

AudioStream::Stream AudioStream::ContinuingStream(ReusedCallGate& gate) {
  TickTime start;
  std::uint32_t frames = 0;
  std::int64_t next = 0;
  nuvmediatypes::FrameRate rate;
  std::uint64_t restart = 0;
  boost::shared_ptr<veyra::Source> source;
  {
    const nuvcore::threads::ScopedLock lock(mLink.Mutex());
    if (!mResume) return {mRenderer, mStreamSource, mRestarts};
    start = mStreamStart;
    frames = mStreamFrames;
    next = mNextSampleIndex;
    rate = mStreamRate;
    restart = mRestarts;
    source = mLink.GetLocked();
  }
  // The kept position in samples of the new link source: the same sample at the same
  // rate, else the one its time falls in.
  const std::optional<TickTime> kept = SampleTime(next, rate);
  const nuvmediatypes::FrameRate newRate = source->GetAudioSampleRate();
  const std::int64_t at = newRate == rate ? next : kept ? kept->ToFrame64(newRate) : std::numeric_limits<std::int64_t>::max();
  const std::int64_t total = ClipSampleCount(*source);
  // Is the stream where it was when it was asked? Another read may have opened one
  // meanwhile (or restarted it elsewhere): that one stands.
  const auto unmoved = [&] { return mResume && mRestarts == restart && mNextSampleIndex == next; };
  if (at >= total) {
    // The new content ends before the kept position: the stream has ended.
    const nuvcore::threads::ScopedLock lock(mLink.Mutex());
    if (!unmoved()) return {mRenderer, mStreamSource, mRestarts};
    mResume = false;
    mNextSampleIndex = total;
    mStreamRate = newRate;
    return {};
  }
  const auto count = static_cast<std::uint32_t>(frames * source->GetAudioChannelLayout().size());
  boost::shared_ptr<veyra::AudioRenderer> renderer = OpenStream(gate, source, start, count);
  if (!renderer) return {};
  // "from" names the sample, counted from the source's start, that the next block begins with.
  renderer->ContinueFrom(at);
  Released previous;
  const nuvcore::threads::ScopedLock lock(mLink.Mutex());
  if (!unmoved()) return {mRenderer, mStreamSource, mRestarts};
  previous.renderer = std::exchange(mRenderer, renderer);
  previous.source = std::exchange(mStreamSource, source);
  mNextSampleIndex = at;
  mStreamRate = source->GetAudioSampleRate();
  mResume = false;
  return {renderer, source, restart};
}

Zyl::ResultCode AudioStream::RenderBlock(Velm::AudioBuffer& buffer, bool restart, TickTime start) {
  ReusedCallGate gate;
  boost::shared_ptr<veyra::Source> linkSource = mLink.Copy();
  if (!HasUsableAudio(*linkSource)) {
    buffer.Zero();
    return Zyl::kResult_Success;
  }

  Stream stream;
  if (restart) {
    const std::uint32_t frames = buffer.GetBufferSize();
    const auto count = static_cast<std::uint32_t>(frames * linkSource->GetAudioChannelLayout().size());
    stream.source = linkSource;
    stream.renderer = OpenStream(gate, stream.source, start, count);
    const nuvmediatypes::FrameRate rate = stream.source->GetAudioSampleRate();
    // Declared before the lock so that the old stream is let go after it is released.
    Released previous;
    const nuvcore::threads::ScopedLock lock(mLink.Mutex());
    stream.restart = ++mRestarts;
    // A link source that replaced this one while the stream opened takes the stream over
    // from the next read on; this read's block still comes from the stream it opened.
    const bool replaced = mLink.GetLocked() != stream.source;
    previous.renderer = std::exchange(mRenderer, replaced ? nullptr : stream.renderer);
    previous.source = std::exchange(mStreamSource, replaced || !stream.renderer ? nullptr : stream.source);
    mNextSampleIndex = start.ToFrame64(rate);
    mStreamRate = rate;
    mStreamStart = start;
    mStreamFrames = frames;
    mResume = replaced && stream.renderer;
  } else {
    stream = ContinuingStream(gate);
  }
  if (!stream.renderer) return Zyl::kResult_Failure;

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
          stream.renderer->RenderAudio(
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
      if (!mLink.HealAfterLoss(stream.source)) break;
      stream = ContinuingStream(gate);
      if (!stream.renderer) break;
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

  // The block is in the layout of the link source its stream renders, which a refresh
  // may since have replaced by one of another layout.
  const std::size_t channels = stream.source->GetAudioChannelLayout().size();
  // Without channels no frame can be told apart: nothing is written and the stream
  // stays where it was.
  if (channels == 0) return Zyl::kResult_Failure;
  const std::size_t frames = size / (sizeof(float) * channels);
  DeinterleaveInto(buffer, access.Data(), frames, channels);

  const std::int64_t total = ClipSampleCount(*stream.source);
  {
    Released ended;
    const nuvcore::threads::ScopedLock lock(mLink.Mutex());
    // A block of a stream that another read has replaced meanwhile does not move the new
    // one. A block of the stream whose link source was replaced while it was rendered
    // does: the new link source's stream goes on after it.
    if (mRestarts == stream.restart && (mRenderer == stream.renderer || mResume)) {
      // Compared before adding, so that no index can overflow.
      const auto delivered =
          static_cast<std::int64_t>(std::min<std::size_t>(frames, std::numeric_limits<std::int32_t>::max()));
      if (mNextSampleIndex >= total - delivered) {
        if (mRenderer == stream.renderer) {
          ended.renderer = std::move(mRenderer);
          ended.source = std::move(mStreamSource);
        }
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
