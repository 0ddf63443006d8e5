// The three ways of asking for a frame (render and wait, cache only, start only), the
// shared frame cache in front of them, and requests that join a render in flight.
#include <latch>
#include <thread>

#include "FramesFixture.h"

namespace framestest {
namespace {

using Frame = Zyl::InterfaceRef<Quor::IVideoFrame>;

// Checks that a frame costs one render however it is asked for. Get first looks in the shared
// cache, then joins a pending render or starts one and waits; its cache-only form stops after the
// cache, and Start sends without waiting. Answers are held on the scripted server to keep a render
// pending while other requests arrive, then released with AnswerHeld. The render count tells
// whether a request was joined, served from the cache or sent.
class FrameRequestTest : public FramesFixture {};

TEST_F(FrameRequestTest, GetFrameRendersOnceAndThenServesTheCachedFrame) {
  Frame frame;
  ASSERT_EQ(Get(5, frame), Zyl::kResult_Success);
  ASSERT_TRUE(frame);
  EXPECT_EQ(IndexOf(frame), 5);
  EXPECT_EQ(frame->GetWidth(), 64);
  EXPECT_EQ(frame->GetHeight(), 36);
  EXPECT_EQ(frame->GetIdentifier(), FrameID(5, mRecord));
  EXPECT_FALSE(IsPending(5));

  Frame again, cached;
  EXPECT_EQ(Get(5, again), Zyl::kResult_Success);
  EXPECT_EQ(Get(5, cached, true), Zyl::kResult_Success);
  // Both requests return the same frame object, not an equal copy.
  EXPECT_EQ(again.Get(), frame.Get());
  EXPECT_EQ(cached.Get(), frame.Get());
  EXPECT_EQ(mServer->RenderCount(), 1u);
  EXPECT_EQ(mTrace.Count(kRenderingLine), 1);
  EXPECT_EQ(mTrace.Count(kReceivedLine), 1);
  EXPECT_EQ(mTrace.Count(kFailedLine), 0);
}

TEST_F(FrameRequestTest, TheFrameKeepsItsPixelsInTheServersBlock) {
  Frame frame;
  ASSERT_EQ(Get(2, frame), Zyl::kResult_Success);
  const auto blocks = mServer->SentBlocks();
  ASSERT_EQ(blocks.size(), 1u);
  // The pixels start right behind the header inside the block the server sent, so no copy was made
  // and the frame depends on that block staying alive.
  EXPECT_EQ(frame->GetPixels(), blocks[0]->GetData() + sizeof(xlane::VideoBlockHeader));
}

TEST_F(FrameRequestTest, CacheOnlyWithoutACachedFrameAnswersEmptyAndStartsNothing) {
  Frame frame;
  // A miss is reported as success with an empty frame, so callers have to test the frame and not
  // just the code.
  EXPECT_EQ(Get(3, frame, true), Zyl::kResult_Success);
  EXPECT_FALSE(frame);
  EXPECT_FALSE(IsPending(3));
  EXPECT_EQ(mServer->RenderCount(), 0u);
  EXPECT_TRUE(mServer->RendererCalls().empty());
}

TEST_F(FrameRequestTest, ARequestReleasesWhatTheOutputHeldBefore) {
  Frame first;
  ASSERT_EQ(Get(1, first), Zyl::kResult_Success);
  // The output goes in holding frame 1. If the miss left it alone, the caller would take frame 1
  // for frame 9.
  Frame output = first;
  EXPECT_EQ(Get(9, output, true), Zyl::kResult_Success);
  EXPECT_FALSE(output);
}

TEST_F(FrameRequestTest, StartFrameRenderDeliversOnlyIntoTheCache) {
  mServer->ScriptRenders({Answer::kHold});
  EXPECT_EQ(Start(4), Zyl::kResult_Success);
  EXPECT_TRUE(IsPending(4));
  Frame frame;
  EXPECT_EQ(Get(4, frame, true), Zyl::kResult_Success);
  EXPECT_FALSE(frame);

  mServer->AnswerHeld(Answer::kFrame);
  // No thread waits for this render, so Drain is what ensures the answer has been handled before
  // the checks.
  mServer->Drain();
  EXPECT_FALSE(IsPending(4));
  EXPECT_EQ(Get(4, frame, true), Zyl::kResult_Success);
  ASSERT_TRUE(frame);
  EXPECT_EQ(IndexOf(frame), 4);
  EXPECT_EQ(mServer->RenderCount(), 1u);
}

TEST_F(FrameRequestTest, StartFrameRenderForAPendingOrCachedFrameSendsNothing) {
  mServer->ScriptRenders({Answer::kHold});
  EXPECT_EQ(Start(6), Zyl::kResult_Success);
  EXPECT_EQ(Start(6), Zyl::kResult_Success);
  EXPECT_EQ(mServer->RenderCount(), 1u);

  mServer->AnswerHeld(Answer::kFrame);
  mServer->Drain();
  EXPECT_EQ(Start(6), Zyl::kResult_Success);
  EXPECT_FALSE(IsPending(6));
  EXPECT_EQ(mServer->RenderCount(), 1u);
}

TEST_F(FrameRequestTest, GetFrameAfterStartFrameRenderJoinsTheRenderInFlight) {
  mServer->ScriptRenders({Answer::kHold});
  ASSERT_EQ(Start(7), Zyl::kResult_Success);
  Frame joined;
  Zyl::ResultCode code = Zyl::kResult_Failure;
  std::jthread waiter([&] { code = Get(7, joined); });
  // The held render is the one Start sent, so this does not wait for the second thread. Get may
  // therefore join the render or find its frame already cached; both give the same frame and a
  // single render.
  mServer->WaitForHeld(1);
  mServer->AnswerHeld(Answer::kFrame);
  waiter.join();

  EXPECT_EQ(code, Zyl::kResult_Success);
  ASSERT_TRUE(joined);
  EXPECT_EQ(IndexOf(joined), 7);
  EXPECT_EQ(mServer->RenderCount(), 1u);
  EXPECT_FALSE(IsPending(7));
}

TEST_F(FrameRequestTest, TheForwardingSlotsReachTheFrameOperations) {
  // One hold is for the render that AsyncSlot6 starts and AsyncSlot8 cancels, the other for the
  // one VideoSlot28 waits on.
  mServer->ScriptRenders({Answer::kHold, Answer::kHold});
  EXPECT_EQ(Async()->AsyncSlot6(FrameTime(14), &mRecord, mPrefs), Zyl::kResult_Success);
  EXPECT_TRUE(IsPending(14));
  Async()->AsyncSlot8(FrameTime(14), &mRecord, mPrefs);
  EXPECT_FALSE(IsPending(14));
  EXPECT_EQ(mServer->CancelCalls().size(), 1u);

  Frame frame;
  Zyl::ResultCode code = Zyl::kResult_Failure;
  std::jthread waiter([&] { code = Video()->VideoSlot28(FrameTime(14), &mRecord, mPrefs, frame); });
  mServer->WaitForHeld(1);
  mServer->AnswerHeld(Answer::kFrame);
  waiter.join();
  EXPECT_EQ(code, Zyl::kResult_Success);
  ASSERT_TRUE(frame);
  EXPECT_EQ(IndexOf(frame), 14);
}

TEST_F(FrameRequestTest, ManyThreadsAskingForOneFrameCostOneRender) {
  constexpr int kThreads = 16;
  mServer->ScriptRenders({Answer::kHold});
  // The extra place is for the test thread, which lets all requests go at once by arriving last or
  // waiting with them.
  std::latch started(kThreads + 1);
  std::vector<Frame> frames(kThreads);
  std::vector<Zyl::ResultCode> codes(kThreads, Zyl::kResult_Failure);
  std::vector<std::jthread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      started.arrive_and_wait();
      codes[i] = Get(11, frames[i]);
    });
  started.arrive_and_wait();
  mServer->WaitForHeld(1);
  // Threads that asked before this answer share the pending render, and later ones find the cached
  // frame, so the count stays at one whatever the timing.
  mServer->AnswerHeld(Answer::kFrame);
  for (auto& thread : threads) thread.join();

  EXPECT_EQ(mServer->RenderCount(), 1u);
  for (int i = 0; i < kThreads; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(codes[i], Zyl::kResult_Success);
    EXPECT_EQ(frames[i].Get(), frames[0].Get());
  }
  EXPECT_EQ(IndexOf(frames[0]), 11);
}

TEST_F(FrameRequestTest, MixedRequestsFromManyThreadsRenderEachFrameOnce) {
  constexpr int kThreads = 8;
  constexpr int kFrames = 12;
  constexpr int kRounds = 40;
  std::latch started(kThreads);
  // Each thread counts in its own element, so no lock is needed; the totals are read after the
  // joins.
  std::vector<int> wrongFrames(kThreads, 0);
  std::vector<std::jthread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      started.arrive_and_wait();
      for (int round = 0; round < kRounds; ++round) {
        // Since 7 and 12 share no factor, each thread passes through all twelve frames every 12
        // rounds, in an order shifted by its number. Thread 1 begins with 5, 0, 7.
        const int index = (round * 7 + t * 5) % kFrames;
        Frame frame;
        // Half of the rounds call Get. A thread always uses the same operation for a given frame,
        // but the threads differ: thread 0 only asks whether frames 3, 7 and 11 are pending, while
        // thread 1 gets them. So every frame is requested and the count of 12 below is exact.
        switch ((round + t) % 4) {
          case 0:
            Start(index);
            break;
          case 1:
            IsPending(index);
            break;
          default:
            if (Get(index, frame) != Zyl::kResult_Success || !frame || IndexOf(frame) != index) ++wrongFrames[t];
        }
      }
    });
  for (auto& thread : threads) thread.join();
  // A render begun by Start may still be unanswered when the threads have ended.
  mServer->Drain();

  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrongFrames[t], 0) << "thread " << t;
  EXPECT_EQ(mServer->RenderCount(), std::size_t(kFrames));
  for (int index = 0; index < kFrames; ++index) EXPECT_FALSE(IsPending(index)) << index;
  // First requests may race to make the renderer; one of them stays cached for the rest.
  const std::size_t rendererCalls = mServer->RendererCalls().size();
  // Frame 12 lies just past the indices 0 to 11 used above, so it cannot be cached and has to be
  // rendered with a renderer already made.
  Frame later;
  ASSERT_EQ(Get(kFrames, later), Zyl::kResult_Success);
  EXPECT_EQ(mServer->RendererCalls().size(), rendererCalls);
}

TEST_F(FrameRequestTest, ARenderInFlightKeepsTheSourceAliveUntilItsAnswer) {
  const boost::shared_ptr<veyra::Source> link = mServer->MakeLinkSource();
  Zyl::InterfaceRef<VeyraMedia::VeyraSource> source = MakeSource(link);
  mServer->ScriptRenders({Answer::kHold});
  // The identifier is taken while the source can still be asked, because the frame is looked up by
  // it after the source is gone.
  const nuvcore::utility::Guid frameID =
      static_cast<Hulm::IVideoSource*>(source.Get())->GetIdentifierForSourceVideo(FrameTime(3), &mRecord, mPrefs);
  ASSERT_EQ(static_cast<Hulm::IAsyncVideoSource*>(source.Get())->StartFrameRender(FrameTime(3), &mRecord, mPrefs),
            Zyl::kResult_Success);
  source.Reset();
  // One count is the local link and the other the source's. With the test's own reference to the
  // source dropped, only the render in flight still keeps the source alive.
  EXPECT_EQ(link.use_count(), 2) << "the source must still hold its link source";

  mServer->AnswerHeld(Answer::kFrame);
  mServer->Drain();
  EXPECT_EQ(link.use_count(), 1) << "the source must be gone after the answer";
  // Reads the shared cache directly, which shows that the frame outlives the source that rendered
  // it.
  const Frame cached = Pixa::SharedVideoFrameCache::RetrieveFromCache(frameID);
  ASSERT_TRUE(cached);
  EXPECT_EQ(IndexOf(cached), 3);
}

// Records whose size cannot be rendered fail at once: nothing pending, nothing sent.
struct RefusedRecord {
  const char* name;
  std::int32_t left, top, right, bottom;
};

// The parameter comes in through WithParamInterface because FramesFixture already supplies the
// test base class.
class RefusedRecordTest : public FramesFixture, public ::testing::WithParamInterface<RefusedRecord> {};

TEST_P(RefusedRecordTest, FailsWithoutAnythingPendingOrSent) {
  const RefusedRecord& c = GetParam();
  mRecord.left = c.left;
  mRecord.top = c.top;
  mRecord.right = c.right;
  mRecord.bottom = c.bottom;
  Frame frame;
  EXPECT_EQ(Get(1, frame), Zyl::kResult_Failure);
  EXPECT_FALSE(frame);
  // Start reports success even for a refused record, so the refusal shows only in that nothing is
  // pending or sent.
  EXPECT_EQ(Start(1), Zyl::kResult_Success);
  EXPECT_FALSE(IsPending(1));
  Cancel(1);
  EXPECT_EQ(mServer->RenderCount(), 0u);
  EXPECT_TRUE(mServer->RendererCalls().empty());
  EXPECT_TRUE(mServer->CancelCalls().empty());
}

// The sizes are differences of edges: the first case is 0 - 10 = -10 wide and the second 0 - 36 =
// -36 high. In the last case each side is 4294967295, which does not fit in 32 signed bits, so the
// size check must not subtract in that type.
INSTANTIATE_TEST_SUITE_P(
    Sizes, RefusedRecordTest,
    ::testing::Values(RefusedRecord{"NegativeWidth", 10, 0, 0, 36}, RefusedRecord{"NegativeHeight", 0, 36, 64, 0},
                      RefusedRecord{"WidthBeyondAnyFrame", 0, 0, 40000, 36},
                      RefusedRecord{"HeightBeyondAnyFrame", 0, 0, 64, 1 << 30},
                      RefusedRecord{"EdgesAtTheEndsOfTheRange", INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace framestest
