// Ending renders early: CancelFrameRender with and without a render pending and with
// and without a renderer, and renders for which no renderer can be had, which end as
// failed instead of leaving their waiters waiting.
#include <thread>

#include "FramesFixture.h"

namespace framestest {
namespace {

using Frame = Zyl::InterfaceRef<Quor::IVideoFrame>;

// Plays out cancels against a scripted frame server that can hold a render or a renderer request
// unanswered. Where a render must be in flight, Start, or Get on a second thread, sends it, and
// WaitForHeld returns once the server has it. The checks then compare what the server was asked,
// what the trace logged and what the waiter received. Drain comes before counts that a late server
// answer could still change.
class FrameCancelTest : public FramesFixture {};

TEST_F(FrameCancelTest, CancelEndsAWaitingRequestWithoutAFrame) {
  mServer->ScriptRenders({Answer::kHold});
  Frame frame;
  // Starts as the opposite of the expected result, so the failure checked below can only have come
  // from Get.
  Zyl::ResultCode code = Zyl::kResult_Success;
  std::jthread waiter([&] { code = Get(21, frame); });
  mServer->WaitForHeld(1);
  EXPECT_TRUE(IsPending(21));

  Cancel(21);
  EXPECT_FALSE(IsPending(21));
  waiter.join();
  mServer->Drain();
  EXPECT_EQ(code, Zyl::kResult_Failure);
  EXPECT_FALSE(frame);
  EXPECT_EQ(mServer->CancelCalls(), std::vector<nuvcore::utility::Guid>{FrameID(21, mRecord)});
  EXPECT_EQ(mTrace.Count(kFailedLine), 1);
  EXPECT_EQ(mServer->RenderCount(), 1u) << "the server's cancel answer must not be tried again";
}

TEST_F(FrameCancelTest, WithNothingPendingAndNoRendererNothingAtAllIsSent) {
  Cancel(22);
  EXPECT_TRUE(mServer->CancelCalls().empty());
  EXPECT_TRUE(mServer->RendererCalls().empty());
  EXPECT_TRUE(mTrace.Lines().empty());
}

TEST_F(FrameCancelTest, WithNothingPendingAnExistingRendererIsStillToldToCancel) {
  Frame frame;
  ASSERT_EQ(Get(1, frame), Zyl::kResult_Success);
  // The Get above has already logged its own lines, so the check compares against this count
  // instead of expecting an empty trace.
  const int linesBefore = static_cast<int>(mTrace.Lines().size());
  Cancel(23);
  EXPECT_EQ(mServer->CancelCalls(), std::vector<nuvcore::utility::Guid>{FrameID(23, mRecord)});
  EXPECT_EQ(mServer->RendererCalls().size(), 1u) << "a cancel never makes a renderer";
  EXPECT_EQ(static_cast<int>(mTrace.Lines().size()), linesBefore);
}

TEST_F(FrameCancelTest, ACancelledFrameCanBeAskedForAgain) {
  mServer->ScriptRenders({Answer::kHold});
  ASSERT_EQ(Start(24), Zyl::kResult_Success);
  mServer->WaitForHeld(1);
  Cancel(24);
  mServer->Drain();
  Frame frame;
  EXPECT_EQ(Get(24, frame), Zyl::kResult_Success);
  ASSERT_TRUE(frame);
  EXPECT_EQ(IndexOf(frame), 24);
}

TEST_F(FrameCancelTest, TheServersLateCancelAnswerLeavesALaterRenderOfTheFrameAlone) {
  mServer->ScriptRenders({Answer::kHold, Answer::kHold});
  ASSERT_EQ(Start(26), Zyl::kResult_Success);
  mServer->WaitForHeld(1);
  Frame frame;
  Zyl::ResultCode code = Zyl::kResult_Failure;
  std::jthread waiter;
  {
    // Callbacks stay paused until this scope ends. That fixes the order: the second render of
    // frame 26 is already held when the answer to the first one's cancel is delivered.
    const std::shared_ptr<void> paused = mServer->PauseCallbacks();
    Cancel(26);
    // The same frame asked for again while the server's answer to the cancel is on its way.
    waiter = std::jthread([&] { code = Get(26, frame); });
    mServer->WaitForHeld(1);
  }
  mServer->Drain();
  EXPECT_TRUE(IsPending(26)) << "the cancelled render's answer must not end the later one";
  EXPECT_EQ(mServer->RenderCount(), 2u) << "nor count as its failure and send it again";

  mServer->AnswerHeld(Answer::kFrame);
  waiter.join();
  EXPECT_EQ(code, Zyl::kResult_Success);
  ASSERT_TRUE(frame);
  EXPECT_EQ(IndexOf(frame), 26);
}

TEST_F(FrameCancelTest, WithoutARendererGetFrameFailsInsteadOfWaiting) {
  mServer->SetDefaultRenderer(RendererAnswer::kFail);
  Frame frame;
  EXPECT_EQ(Get(25, frame), Zyl::kResult_Failure);
  EXPECT_FALSE(frame);
  EXPECT_FALSE(IsPending(25));
  // Start reports success even though no renderer can be had; the failure shows only in the trace.
  // Get and Start each ask for a renderer, which gives the two renderer calls and two failed lines
  // below.
  EXPECT_EQ(Start(25), Zyl::kResult_Success);
  EXPECT_FALSE(IsPending(25));
  EXPECT_EQ(mServer->RenderCount(), 0u);
  EXPECT_EQ(mServer->RendererCalls().size(), 2u);
  EXPECT_EQ(mTrace.Count(kFailedLine), 2);

  // Nothing of the failure is kept: once the server offers a renderer, the frame comes.
  mServer->SetDefaultRenderer(RendererAnswer::kRenderer);
  EXPECT_EQ(Get(25, frame), Zyl::kResult_Success);
  ASSERT_TRUE(frame);
  EXPECT_EQ(IndexOf(frame), 25);
}

TEST_F(FrameCancelTest, RequestsJoinedToARenderWithoutRendererAreAllReleased) {
  mServer->ScriptRenderers({RendererAnswer::kHold});
  // Nothing makes the other three threads arrive before the held request is answered. One that
  // comes too late to join starts a render of its own, and this default makes that fail as well,
  // so the outcome is the same in either order.
  mServer->SetDefaultRenderer(RendererAnswer::kFail);
  constexpr int kThreads = 4;
  std::vector<Zyl::ResultCode> codes(kThreads, Zyl::kResult_Success);
  std::vector<std::jthread> threads;
  threads.emplace_back([&] {
    Frame frame;
    codes[0] = Get(26, frame);
  });
  mServer->WaitForHeld(1);
  for (int i = 1; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      Frame frame;
      codes[i] = Get(26, frame);
    });
  mServer->AnswerHeldRenderers(RendererAnswer::kFail);
  for (auto& thread : threads) thread.join();

  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(codes[i], Zyl::kResult_Failure) << i;
  EXPECT_FALSE(IsPending(26));
  EXPECT_EQ(mServer->RenderCount(), 0u);
}

}  // namespace
}  // namespace framestest
