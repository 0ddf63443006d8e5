#pragma once
// A link source with sound, for tests of the audio side of VeyraSource. Its audio
// renderers render the tones the render server promises (channel c is a sine of
// tones[c % tones.size()] Hz at the amplitude, phase 0 at sample 0 of the source) in
// blocks of interleaved floats held in heap memory, and stop at the source's length.
// Tests change the description, make the next calls fail, hand out crafted blocks, or
// hold renders until a gate opens, and read what was asked of the source.
// Thread-safe: the fake answers on the calling thread, or on a thread of its own when
// told to (then its destructor joins those threads).
#include <algorithm>
#include <atomic>
#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "WaitLimit.h"
#include "nuvcore/threads/Gate.h"
#include "veyra/Source.h"
#include "xlane/BinaryReference.h"

namespace audiotest {

using nuvmediatypes::AudioChannelLayout;
using nuvmediatypes::FrameRate;
using nuvmediatypes::RatioTime;

// Bytes in heap memory; counts the accesses so that tests see every block released.
class HeapBlock final : public xlane::BinaryReference {
 public:
  // An empty block still has a data pointer, as a mapped block of size 0 has.
  explicit HeapBlock(std::vector<std::uint8_t> bytes, bool nullData = false)
      : mSize(bytes.size()), mBytes(std::move(bytes)), mNullData(nullData) {
    if (mBytes.empty()) mBytes.resize(1);
  }

  const std::uint8_t* GetData() override {
    ++mGets;
    return mNullData ? nullptr : mBytes.data();
  }
  std::size_t GetSize() const override { return mSize; }
  void ReleaseData(const std::uint8_t* data) override {
    if (data == mBytes.data()) ++mReleases;
  }

  int Gets() const { return mGets; }
  int Releases() const { return mReleases; }

 private:
  std::size_t mSize;
  std::vector<std::uint8_t> mBytes;
  bool mNullData;
  std::atomic<int> mGets{0};
  std::atomic<int> mReleases{0};
};

struct AudioDescription {
  bool hasAudio = true;
  AudioChannelLayout layout = nuvmediatypes::MakeChannelLayout({100, 101});
  std::int64_t samplesPerSecond = 48000;
  RatioTime duration{2};
  std::vector<double> tones{440.0, 660.0};
  double amplitude = 0.25;
  // A sample duration in ticks that no rate in samples per second gives (absurd ones).
  std::optional<FrameRate> rawRate;

  FrameRate Rate() const { return rawRate ? *rawRate : FrameRate::FromRate(samplesPerSecond); }
  // Samples in the source at its own rate, floored.
  std::int64_t SampleCount() const {
    if (samplesPerSecond <= 0) return 0;
    return boost::rational_cast<std::int64_t>(duration * RatioTime(samplesPerSecond));
  }
  // Sample `index` of channel c.
  float Tone(std::uint32_t channel, std::int64_t index) const {
    if (tones.empty() || samplesPerSecond <= 0) return 0.0f;
    const double frequency = tones[channel % tones.size()];
    const double cycles = frequency * double(index) / double(samplesPerSecond);
    return static_cast<float>(amplitude * std::sin(6.283185307179586 * (cycles - std::floor(cycles))));
  }
};

// The interleaved bytes of `frames` frames of `channels` floats from `values(i, c)`.
template <class Values>
std::vector<std::uint8_t> InterleavedBytes(std::size_t frames, std::size_t channels, Values&& values) {
  std::vector<std::uint8_t> bytes(frames * channels * sizeof(float));
  for (std::size_t i = 0; i < frames; ++i)
    for (std::size_t c = 0; c < channels; ++c) {
      const float value = values(i, c);
      std::memcpy(bytes.data() + (i * channels + c) * sizeof(float), &value, sizeof(float));
    }
  return bytes;
}

// One GetAudioRenderer call as the source received it.
struct Acquisition {
  veyra::AudioRenderOptions options;
  RatioTime start;
  std::uint32_t count = 0;
};

// What a failing call answers.
struct CallFault {
  std::int32_t status = veyra::kConnectionStatus_Failed;
  bool emptyResult = false;  // status 0 with no renderer or no block
  bool nullData = false;     // a block whose GetData answers null
};

class FakeAudioSource;

class FakeAudioRenderer final : public veyra::AudioRenderer {
 public:
  FakeAudioRenderer(FakeAudioSource& source, std::int64_t first, std::uint32_t framesPerBlock, std::size_t channels)
      : mSource(source), mNext(first), mFramesPerBlock(framesPerBlock), mChannels(channels) {}
  void RenderAudio(RenderCallback callback, nuvcore::utility::Guid requestID) override;
  // As the server does: the next block begins at sample `frame` of the source (kept
  // within its length).
  void ContinueFrom(std::int64_t frame) override;

 private:
  friend class FakeAudioSource;
  FakeAudioSource& mSource;
  std::int64_t mNext;  // guarded by the source's mutex
  const std::uint32_t mFramesPerBlock;
  const std::size_t mChannels;
};

class FakeAudioSource final : public veyra::Source {
 public:
  explicit FakeAudioSource(AudioDescription description = {}) : mDescription(std::move(description)) {}
  ~FakeAudioSource() override { JoinAnswers(); }

  static boost::shared_ptr<FakeAudioSource> Make(AudioDescription description = {}) {
    return boost::make_shared<FakeAudioSource>(std::move(description));
  }

  // ---- Test controls; any thread ----
  template <class Change>
  void Update(Change&& change) {
    std::lock_guard lock(mMutex);
    change(mDescription);
  }
  AudioDescription Description() const {
    std::lock_guard lock(mMutex);
    return mDescription;
  }
  // The next acquisitions (or block renders) fail as given, one fault per call.
  void FailAcquisitions(CallFault fault, int calls = 1) { Queue(mAcquireFaults, fault, calls); }
  void FailRenders(CallFault fault, int calls = 1) { Queue(mRenderFaults, fault, calls); }
  // The next block render delivers these bytes instead of tones (the stream does not move).
  void DeliverNext(std::vector<std::uint8_t> bytes) {
    std::lock_guard lock(mMutex);
    mCrafted.push_back(std::move(bytes));
  }
  // Whether delivered blocks are kept for Blocks() (long runs keep none).
  void KeepBlocks(bool keep) { mKeepBlocks = keep; }
  // Silent blocks (a description without tones) come from one block kept per size
  // instead of being made and filled for each render, so that a benchmark times the
  // reader, not the fake. The stream still moves and stops at the source's length.
  void ReuseSilentBlocks(bool reuse) { mReuseSilence = reuse; }
  // Answers on threads of the fake's own from now on.
  void AnswerOnThreads() { mOnThreads = true; }
  // Renders wait for the gate (on their own threads) before they answer.
  void HoldRendersOn(std::shared_ptr<nuvcore::threads::Gate> gate) {
    std::lock_guard lock(mMutex);
    mHold = std::move(gate);
    mOnThreads = true;
  }
  // Waits until every answer given on the fake's threads has been delivered.
  void JoinAnswers() {
    std::vector<std::jthread> threads;
    {
      std::lock_guard lock(mMutex);
      threads.swap(mThreads);
    }
    threads.clear();
  }

  std::vector<Acquisition> Acquisitions() const {
    std::lock_guard lock(mMutex);
    return mAcquisitions;
  }
  int RenderCalls() const { return mRenderCalls; }
  // Waits until `count` renders are held by the gate of HoldRendersOn; false (and a
  // failure) when they are not after the limit.
  bool WaitForHeldRenders(int count) {
    std::unique_lock lock(mMutex);
    return testwait::WaitFor(mHeldChanged, lock, [&] { return mHeldRenders >= count; }, [&] {
      return std::to_string(count) + " renders held at the gate; " + std::to_string(mHeldRenders) + " are";
    });
  }
  std::vector<boost::shared_ptr<HeapBlock>> Blocks() const {
    std::lock_guard lock(mMutex);
    return mBlocks;
  }
  // The samples the renderers were told to go on from (ContinueFrom), in call order.
  std::vector<std::int64_t> ContinuedFrom() const {
    std::lock_guard lock(mMutex);
    return mContinuedFrom;
  }
  // Renderers handed out and not yet destroyed.
  long LiveRenderers() const {
    std::lock_guard lock(mMutex);
    long live = 0;
    for (const auto& renderer : mRenderers) live += renderer.expired() ? 0 : 1;
    return live;
  }

  // ---- veyra::Source ----
  nuvcore::utility::Guid GetID() const override { return {}; }
  nuvcore::utility::UTF16String GetName() const override { return u"Tones"; }
  RatioTime GetDuration() const override {
    std::lock_guard lock(mMutex);
    return mDescription.duration;
  }
  RatioTime GetStartTime() const override { return 0; }
  RatioTime GetWorkInPoint() const override { return 0; }
  RatioTime GetWorkOutPoint() const override { return GetDuration(); }
  RatioTime GetTickCount() const override { return 0; }
  FrameRate GetFrameRate() const override { return FrameRate::FromRate(25); }
  nuvcore::geom::RectT<std::int32_t> GetFrameSize() const override { return {0, 0, 64, 36}; }
  nuvmediatypes::PixelAspectRatio GetPixelAspectRatio() const override {
    return nuvmediatypes::kPixelAspectRatio_Square;
  }
  nuvmediatypes::FieldType GetFieldType() const override { return nuvmediatypes::kFieldType_Progressive; }
  nuvmediatypes::FieldType GetNativeFieldType() const override { return nuvmediatypes::kFieldType_Progressive; }
  std::vector<nuvmediatypes::PixelFormat> GetNativePixelFormats() const override { return {}; }
  bool IsDropFrame() const override { return false; }
  bool HasAudio() const override {
    std::lock_guard lock(mMutex);
    return mDescription.hasAudio;
  }
  AudioChannelLayout GetAudioChannelLayout() const override {
    std::lock_guard lock(mMutex);
    return mDescription.layout;
  }
  FrameRate GetAudioSampleRate() const override {
    std::lock_guard lock(mMutex);
    return mDescription.Rate();
  }
  float GetAlphaMatteColorR() const override { return 0; }
  float GetAlphaMatteColorG() const override { return 0; }
  float GetAlphaMatteColorB() const override { return 0; }
  nuvcore::filesupport::File GetParentProjectFile() const override {
    return nuvcore::filesupport::File(u"/projects/tones.splx");
  }
  veyra::SourceInfo GetSourceInfo() const override { return {}; }
  nuvcore::utility::Guid GetContentState() const override { return {}; }

  void GetVideoRenderer(VideoRendererCallback callback, const veyra::VideoRenderOptions&) override {
    callback(veyra::kConnectionStatus_Unsupported, {});
  }
  void GetAudioRenderer(AudioRendererCallback callback, const veyra::AudioRenderOptions& options, RatioTime start,
                        std::uint32_t count) override {
    std::optional<CallFault> fault;
    boost::shared_ptr<FakeAudioRenderer> renderer;
    {
      std::lock_guard lock(mMutex);
      mAcquisitions.push_back({options, start, count});
      fault = Take(mAcquireFaults);
      if (!fault) {
        const std::size_t channels = options.GetAudioChannelLayout().size();
        const std::int64_t rate = mDescription.samplesPerSecond;
        // In 128 bits: absurd starts must not overflow the fake itself.
        const std::int64_t first =
            rate > 0 ? static_cast<std::int64_t>(__int128(start.numerator()) * rate / start.denominator()) : 0;
        const auto frames = static_cast<std::uint32_t>(channels == 0 ? 0 : count / channels);
        renderer = boost::make_shared<FakeAudioRenderer>(*this, first, frames, channels);
        mRenderers.push_back(renderer);
      }
    }
    Answer([callback, fault, renderer] {
      if (fault) {
        callback(fault->emptyResult ? veyra::kConnectionStatus_Success : fault->status, {});
      } else {
        callback(veyra::kConnectionStatus_Success, renderer);
      }
    });
  }
  void RenderXMP(RatioTime, RatioTime, XMPCallback callback) override {
    callback(veyra::kConnectionStatus_Unsupported, {});
  }
  void SendRequest(const nuvcore::serialization::Variant&, ReplyCallback, ErrorCallback onError) override {
    onError(veyra::kConnectionStatus_Unsupported, u"unsupported", 0);
  }
  void DoesSourceContainLink(BoolCallback callback) override { callback(veyra::kConnectionStatus_Unsupported, false); }

  // The renderer's ContinueFrom.
  void ContinueFrom(FakeAudioRenderer& renderer, std::int64_t frame) {
    std::lock_guard lock(mMutex);
    mContinuedFrom.push_back(frame);
    renderer.mNext = std::clamp<std::int64_t>(frame, 0, mDescription.SampleCount());
  }

  // The renderer's block render (FakeAudioRenderer::RenderAudio).
  void Render(FakeAudioRenderer& renderer, veyra::AudioRenderer::RenderCallback callback,
              nuvcore::utility::Guid requestID) {
    ++mRenderCalls;
    std::optional<CallFault> fault;
    boost::shared_ptr<HeapBlock> block;
    std::shared_ptr<nuvcore::threads::Gate> hold;
    {
      std::lock_guard lock(mMutex);
      hold = mHold;
      fault = Take(mRenderFaults);
      if (!fault) {
        block = NextBlockLocked(renderer);
        if (mKeepBlocks) mBlocks.push_back(block);
      } else if (fault->nullData) {
        block = boost::make_shared<HeapBlock>(std::vector<std::uint8_t>(64), true);
        mBlocks.push_back(block);
      }
    }
    Answer([this, callback, fault, block, hold, requestID] {
      if (hold) {
        {
          std::lock_guard lock(mMutex);
          ++mHeldRenders;
        }
        mHeldChanged.notify_all();
        testwait::PassThrough(*hold, "the test to open the gate that holds renders");
      }
      if (fault && !fault->nullData) {
        callback(requestID, {}, fault->emptyResult ? veyra::kConnectionStatus_Success : fault->status);
      } else {
        callback(requestID, block, veyra::kConnectionStatus_Success);
      }
    });
  }

 private:
  template <class Fault>
  void Queue(std::deque<Fault>& faults, Fault fault, int calls) {
    std::lock_guard lock(mMutex);
    for (int i = 0; i < calls; ++i) faults.push_back(fault);
  }
  template <class Fault>
  static std::optional<Fault> Take(std::deque<Fault>& faults) {
    if (faults.empty()) return std::nullopt;
    Fault fault = faults.front();
    faults.pop_front();
    return fault;
  }

  boost::shared_ptr<HeapBlock> NextBlockLocked(FakeAudioRenderer& renderer) {
    if (!mReuseSilence || !mCrafted.empty() || !mDescription.tones.empty())
      return boost::make_shared<HeapBlock>(NextBytesLocked(renderer));
    const std::size_t bytes = AdvanceLocked(renderer) * renderer.mChannels * sizeof(float);
    boost::shared_ptr<HeapBlock>& kept = mSilence[bytes];
    if (!kept) kept = boost::make_shared<HeapBlock>(std::vector<std::uint8_t>(bytes));
    return kept;
  }

  // Moves the renderer's stream over its next block; answers the block's frames.
  std::size_t AdvanceLocked(FakeAudioRenderer& renderer) {
    const std::int64_t left = std::max<std::int64_t>(0, mDescription.SampleCount() - renderer.mNext);
    const auto frames = static_cast<std::size_t>(std::min<std::int64_t>(left, renderer.mFramesPerBlock));
    renderer.mNext += static_cast<std::int64_t>(frames);
    return frames;
  }

  std::vector<std::uint8_t> NextBytesLocked(FakeAudioRenderer& renderer) {
    if (!mCrafted.empty()) {
      std::vector<std::uint8_t> bytes = std::move(mCrafted.front());
      mCrafted.pop_front();
      return bytes;
    }
    const std::int64_t first = renderer.mNext;
    const std::size_t frames = AdvanceLocked(renderer);
    const AudioDescription& d = mDescription;
    return InterleavedBytes(frames, renderer.mChannels, [&d, first](std::size_t i, std::size_t c) {
      return d.Tone(static_cast<std::uint32_t>(c), first + static_cast<std::int64_t>(i));
    });
  }

  template <class Work>
  void Answer(Work&& work) {
    if (!mOnThreads) {
      work();
      return;
    }
    std::lock_guard lock(mMutex);
    mThreads.emplace_back(std::forward<Work>(work));
  }

  mutable std::mutex mMutex;
  AudioDescription mDescription;
  std::deque<CallFault> mAcquireFaults;
  std::deque<CallFault> mRenderFaults;
  std::deque<std::vector<std::uint8_t>> mCrafted;
  std::vector<Acquisition> mAcquisitions;
  std::vector<std::int64_t> mContinuedFrom;
  std::vector<boost::shared_ptr<HeapBlock>> mBlocks;
  std::vector<boost::weak_ptr<FakeAudioRenderer>> mRenderers;
  std::shared_ptr<nuvcore::threads::Gate> mHold;
  std::vector<std::jthread> mThreads;
  std::atomic<bool> mOnThreads{false};
  std::atomic<bool> mKeepBlocks{true};
  std::atomic<bool> mReuseSilence{false};
  std::map<std::size_t, boost::shared_ptr<HeapBlock>> mSilence;  // by byte size; guarded by mMutex
  std::atomic<int> mRenderCalls{0};
  int mHeldRenders = 0;  // guarded by mMutex
  std::condition_variable mHeldChanged;
};

inline void FakeAudioRenderer::RenderAudio(RenderCallback callback, nuvcore::utility::Guid requestID) {
  mSource.Render(*this, std::move(callback), requestID);
}

inline void FakeAudioRenderer::ContinueFrom(std::int64_t frame) { mSource.ContinueFrom(*this, frame); }

}  // namespace audiotest
