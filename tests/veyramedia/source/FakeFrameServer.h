#pragma once
// A scripted render server behind a veyra::Source, for the frame tests. It answers
// GetVideoRenderer and RenderVideo on its own callback thread (as the link client
// does), in the order the calls came, with the outcome a test scripted for each call,
// and records every call. A GetVideoRenderer made on that thread, which a real link
// client could never answer (its answer would wait behind the caller), is counted and
// refused at once instead of hanging the test. A frame block is real shared memory (testblocks::SharedBlock)
// whose pixel (0,0) codes the frame index: blue = index & 0xFF, green = (index >> 8)
// & 0xFF, red = (index >> 16) & 0xFF. Thread-safe.
#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "SharedBlock.h"
#include "WaitLimit.h"
#include "veyra/Source.h"
#include "xlane/VideoBlockHeader.h"

namespace framestest {

// What the server answers to one RenderVideo.
enum class Answer {
  kFrame,            // a good block
  kFail,             // status -1, no block
  kEmptyBlock,       // status 0, no block
  kBadMagic,         // a block whose header is not a video block header
  kShortBlock,       // a header that promises more pixels than the block holds
  kUnknownFormat,    // a pixel format of unknown depth
  kAbsurdSize,       // a width beyond any frame size
  kHold,             // no answer until the test calls AnswerHeld
};

// What the server answers to one GetVideoRenderer.
enum class RendererAnswer { kRenderer, kFail, kHold };

struct RenderCall {
  nuvcore::utility::Guid requestID;
  nuvmediatypes::RatioTime time;
  veyra::VideoRenderOptions options;
};

// Runs posted work in order on one thread of its own; the destructor runs what is left.
class CallbackThread {
 public:
  CallbackThread() : mThread([this] { Run(); }) {}
  ~CallbackThread() {
    {
      std::lock_guard lock(mMutex);
      mStopping = true;
    }
    mWake.notify_all();
  }
  // Whether the calling thread is this one.
  bool IsCurrent() const { return std::this_thread::get_id() == mThread.get_id(); }
  void Post(std::function<void()> work) {
    {
      std::lock_guard lock(mMutex);
      mWork.push_back(std::move(work));
    }
    mWake.notify_all();
  }

 private:
  void Run() {
    std::unique_lock lock(mMutex);
    for (;;) {
      mWake.wait(lock, [&] { return mStopping || !mWork.empty(); });
      if (mWork.empty()) return;
      std::function<void()> work = std::move(mWork.front());
      mWork.pop_front();
      lock.unlock();
      work();
      work = nullptr;  // let go of what the work held before taking the lock again
      lock.lock();
    }
  }

  std::mutex mMutex;
  std::condition_variable mWake;
  std::deque<std::function<void()>> mWork;
  bool mStopping = false;
  std::jthread mThread;
};

struct ServerDescription {
  nuvcore::geom::RectT<std::int32_t> frameSize{0, 0, 64, 36};
  nuvmediatypes::FrameRate frameRate = nuvmediatypes::FrameRate::FromRate(24);
  // A new content state per server, so that tests never share cached frames.
  nuvcore::utility::Guid contentState = nuvcore::utility::Guid::CreateUnique();
};

class FakeFrameServer : public std::enable_shared_from_this<FakeFrameServer> {
 public:
  using Description = ServerDescription;

  static std::shared_ptr<FakeFrameServer> Make(Description description = {}) {
    return std::shared_ptr<FakeFrameServer>(new FakeFrameServer(description));
  }

  const Description& GetDescription() const { return mDescription; }
  // The frame size the link source reports: the description's until changed.
  nuvcore::geom::RectT<std::int32_t> FrameSize() const {
    std::lock_guard lock(mMutex);
    return mFrameSize;
  }
  void SetFrameSize(nuvcore::geom::RectT<std::int32_t> frameSize) {
    std::lock_guard lock(mMutex);
    mFrameSize = frameSize;
  }

  // Outcomes for the next calls, in order; once used up, every call gets the default.
  void ScriptRenders(std::vector<Answer> answers) {
    std::lock_guard lock(mMutex);
    mRenderScript.assign(answers.begin(), answers.end());
  }
  void SetDefaultRender(Answer answer) {
    std::lock_guard lock(mMutex);
    mDefaultRender = answer;
  }
  void ScriptRenderers(std::vector<RendererAnswer> answers) {
    std::lock_guard lock(mMutex);
    mRendererScript.assign(answers.begin(), answers.end());
  }
  void SetDefaultRenderer(RendererAnswer answer) {
    std::lock_guard lock(mMutex);
    mDefaultRenderer = answer;
  }

  // Calls so far.
  std::vector<RenderCall> RenderCalls() const {
    std::lock_guard lock(mMutex);
    return mRenderCalls;
  }
  std::size_t RenderCount() const { return RenderCalls().size(); }
  std::vector<veyra::VideoRenderOptions> RendererCalls() const {
    std::lock_guard lock(mMutex);
    return mRendererCalls;
  }
  // GetVideoRenderer calls made on the server's own callback thread.
  std::size_t RendererCallsOnCallbackThread() const {
    std::lock_guard lock(mMutex);
    return mRendererCallsOnCallbackThread;
  }
  std::vector<nuvcore::utility::Guid> CancelCalls() const {
    std::lock_guard lock(mMutex);
    return mCancelCalls;
  }
  // Blocks handed out with kFrame, for checks that frames keep their pixels in place.
  std::vector<boost::shared_ptr<testblocks::SharedBlock>> SentBlocks() const {
    std::lock_guard lock(mMutex);
    return mSentBlocks;
  }

  // Waits until at least `count` RenderVideo calls (held or not) have been made; false
  // (and a failure) when they have not after the limit.
  bool WaitForRenders(std::size_t count) {
    std::unique_lock lock(mMutex);
    return testwait::WaitFor(mChanged, lock, [&] { return mRenderCalls.size() >= count; }, [&] {
      return std::to_string(count) + " RenderVideo calls; " + std::to_string(mRenderCalls.size()) + " were made";
    });
  }
  // Waits until at least `count` calls are held; false (and a failure) after the limit.
  bool WaitForHeld(std::size_t count) {
    std::unique_lock lock(mMutex);
    return testwait::WaitFor(mChanged, lock, [&] { return mHeldRenders.size() + mHeldRenderers.size() >= count; }, [&] {
      return std::to_string(count) + " held calls; " + std::to_string(mHeldRenders.size() + mHeldRenderers.size()) + " are held";
    });
  }
  // Answers every held RenderVideo with `answer`, oldest first; answers how many.
  std::size_t AnswerHeld(Answer answer) {
    std::vector<std::function<void()>> held;
    {
      std::lock_guard lock(mMutex);
      for (auto& call : mHeldRenders) held.push_back([this, call, answer] { Deliver(call, answer); });
      mHeldRenders.clear();
    }
    for (auto& work : held) mCallbacks->Post(std::move(work));
    return held.size();
  }
  // Answers every held GetVideoRenderer with `answer`.
  void AnswerHeldRenderers(RendererAnswer answer) {
    std::vector<HeldRenderer> held;
    {
      std::lock_guard lock(mMutex);
      held.swap(mHeldRenderers);
    }
    for (auto& call : held) AnswerRenderer(std::move(call.callback), call.options, answer);
  }
  // Answers everything held, and everything that follows from it, with failures, until
  // the server is idle: what a test does before it lets the server go.
  void Quiesce() {
    SetDefaultRender(Answer::kFail);
    SetDefaultRenderer(RendererAnswer::kFail);
    std::size_t before = 0;
    do {
      before = RenderCount();
      AnswerHeld(Answer::kFail);
      AnswerHeldRenderers(RendererAnswer::kFail);
      Drain();
    } while (RenderCount() != before || HeldCount() != 0);
  }
  std::size_t HeldCount() const {
    std::lock_guard lock(mMutex);
    return mHeldRenders.size() + mHeldRenderers.size();
  }

  // Holds back the delivery of answers until the returned handle goes: an answer posted
  // meanwhile arrives after whatever the test does while it holds the handle.
  std::shared_ptr<void> PauseCallbacks() {
    const auto resume = std::make_shared<std::promise<void>>();
    mCallbacks->Post([resumed = resume->get_future().share()] { resumed.wait(); });
    return std::shared_ptr<void>(nullptr, [resume](void*) { resume->set_value(); });
  }

  // Waits until every answer posted so far has been delivered; false (and a failure)
  // when they have not been after the limit.
  bool Drain() {
    struct Done {
      std::mutex mutex;
      std::condition_variable changed;
      bool done = false;
    };
    const auto state = std::make_shared<Done>();  // the posted work may outlive a wait that gave up
    mCallbacks->Post([state] {
      std::lock_guard lock(state->mutex);
      state->done = true;
      state->changed.notify_all();
    });
    std::unique_lock lock(state->mutex);
    return testwait::WaitFor(state->changed, lock, [&] { return state->done; }, [] { return std::string("the posted answers to be delivered"); });
  }

  boost::shared_ptr<veyra::Source> MakeLinkSource();

  // Renderer side.
  void RenderVideo(const veyra::VideoRenderOptions& options, veyra::VideoRenderer::RenderCallback callback,
                   nuvcore::utility::Guid requestID, nuvmediatypes::RatioTime time) {
    HeldRender call{RenderCall{requestID, time, options}, std::move(callback)};
    Answer answer;
    {
      std::lock_guard lock(mMutex);
      mRenderCalls.push_back(call.call);
      answer = mRenderScript.empty() ? mDefaultRender : mRenderScript.front();
      if (!mRenderScript.empty()) mRenderScript.pop_front();
      if (answer == Answer::kHold) mHeldRenders.push_back(call);
    }
    mChanged.notify_all();
    if (answer != Answer::kHold) mCallbacks->Post([this, call, answer] { Deliver(call, answer); });
  }
  // Like the link client: a held render is answered at once with status -6.
  void CancelVideoRender(nuvcore::utility::Guid requestID) {
    std::vector<HeldRender> cancelled;
    {
      std::lock_guard lock(mMutex);
      mCancelCalls.push_back(requestID);
      for (auto it = mHeldRenders.begin(); it != mHeldRenders.end();) {
        if (it->call.requestID == requestID) {
          cancelled.push_back(*it);
          it = mHeldRenders.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (auto& call : cancelled)
      mCallbacks->Post([call] { call.callback(call.call.requestID, {}, veyra::kConnectionStatus_Cancelled); });
  }

  void GetVideoRenderer(veyra::Source::VideoRendererCallback callback, const veyra::VideoRenderOptions& options) {
    if (mCallbacks->IsCurrent()) {
      {
        std::lock_guard lock(mMutex);
        ++mRendererCallsOnCallbackThread;
      }
      callback(veyra::kConnectionStatus_Failed, {});
      return;
    }
    RendererAnswer answer;
    {
      std::lock_guard lock(mMutex);
      mRendererCalls.push_back(options);
      answer = mRendererScript.empty() ? mDefaultRenderer : mRendererScript.front();
      if (!mRendererScript.empty()) mRendererScript.pop_front();
      if (answer == RendererAnswer::kHold) mHeldRenderers.push_back({std::move(callback), options});
    }
    mChanged.notify_all();
    if (answer != RendererAnswer::kHold) AnswerRenderer(std::move(callback), options, answer);
  }

  // The index that pixel (0,0) of a BGRA frame codes.
  static std::int64_t DecodeIndex(const std::uint8_t* pixels) {
    return std::int64_t(pixels[0]) | (std::int64_t(pixels[1]) << 8) | (std::int64_t(pixels[2]) << 16);
  }

 private:
  struct HeldRender {
    RenderCall call;
    veyra::VideoRenderer::RenderCallback callback;
  };
  struct HeldRenderer {
    veyra::Source::VideoRendererCallback callback;
    veyra::VideoRenderOptions options;
  };

  explicit FakeFrameServer(Description description)
      : mDescription(description), mFrameSize(description.frameSize), mCallbacks(std::make_shared<CallbackThread>()) {}

  void AnswerRenderer(veyra::Source::VideoRendererCallback callback, const veyra::VideoRenderOptions& options,
                      RendererAnswer answer);

  void Deliver(const HeldRender& call, Answer answer) {
    if (answer == Answer::kFail) {
      call.callback(call.call.requestID, {}, veyra::kConnectionStatus_Failed);
      return;
    }
    if (answer == Answer::kEmptyBlock) {
      call.callback(call.call.requestID, {}, veyra::kConnectionStatus_Success);
      return;
    }
    const boost::shared_ptr<testblocks::SharedBlock> block = MakeBlock(call.call, answer);
    if (answer == Answer::kFrame) {
      std::lock_guard lock(mMutex);
      mSentBlocks.push_back(block);
    }
    call.callback(call.call.requestID, block, veyra::kConnectionStatus_Success);
  }

  boost::shared_ptr<testblocks::SharedBlock> MakeBlock(const RenderCall& call, Answer answer) const {
    const auto [width, height] = call.options.GetBounds();
    const std::uint32_t rowBytes = std::uint32_t(width) * 4;
    const std::size_t size = xlane::VideoBlockBytes(rowBytes, std::uint32_t(height));
    auto block = testblocks::SharedBlock::Create("frames-test", answer == Answer::kShortBlock ? size / 2 : size);
    xlane::VideoBlockHeader header{};
    header.width = std::uint32_t(width);
    header.height = std::uint32_t(height);
    header.rowBytes = rowBytes;
    header.pixelFourCC = nuvmediatypes::kPixelFormat_BGRA_8u.fourcc;
    header.pixelProperties = nuvmediatypes::kPixelFormat_BGRA_8u.properties;
    header.aspectNumerator = 1;
    header.aspectDenominator = 1;
    if (answer == Answer::kUnknownFormat) header.pixelFourCC = nuvmediatypes::MakeFourCC('?', '?', '?', '?');
    if (answer == Answer::kAbsurdSize) header.width = 0x7fffffff;
    if (answer == Answer::kShortBlock) {
      std::memcpy(block->MutableData(), &header, sizeof header);
      reinterpret_cast<xlane::VideoBlockHeader*>(block->MutableData())->magic = xlane::kVideoBlockMagic;
      reinterpret_cast<xlane::VideoBlockHeader*>(block->MutableData())->version = xlane::kVideoBlockVersion;
      reinterpret_cast<xlane::VideoBlockHeader*>(block->MutableData())->headerBytes = sizeof header;
      return block;
    }
    std::uint8_t* pixels = xlane::WriteVideoBlockHeader(block->MutableData(), block->GetSize(), header);
    if (answer == Answer::kBadMagic) {
      std::memset(block->MutableData(), 0x5a, 4);
      return block;
    }
    if (pixels && answer == Answer::kFrame) {
      const std::int64_t index = nuvmediatypes::RatioTimeToTime(call.time).ToFrame64(mDescription.frameRate);
      pixels[0] = std::uint8_t(index & 0xFF);
      pixels[1] = std::uint8_t((index >> 8) & 0xFF);
      pixels[2] = std::uint8_t((index >> 16) & 0xFF);
      pixels[3] = 0xFF;
    }
    return block;
  }

  const Description mDescription;
  mutable std::mutex mMutex;
  nuvcore::geom::RectT<std::int32_t> mFrameSize;
  std::size_t mRendererCallsOnCallbackThread = 0;
  std::condition_variable mChanged;
  std::deque<Answer> mRenderScript;
  Answer mDefaultRender = Answer::kFrame;
  std::deque<RendererAnswer> mRendererScript;
  RendererAnswer mDefaultRenderer = RendererAnswer::kRenderer;
  std::vector<RenderCall> mRenderCalls;
  std::vector<veyra::VideoRenderOptions> mRendererCalls;
  std::vector<nuvcore::utility::Guid> mCancelCalls;
  std::vector<HeldRender> mHeldRenders;
  std::vector<HeldRenderer> mHeldRenderers;
  std::vector<boost::shared_ptr<testblocks::SharedBlock>> mSentBlocks;
  std::shared_ptr<CallbackThread> mCallbacks;
};

}  // namespace framestest
