// Failed answers: every kind of bad answer a server can give (a failure status, no
// block, a block that cannot be wrapped) is tried again twice; the third failure ends
// the render without a frame. A request that joins after a failure sends once more.
#include <functional>
#include <ostream>
#include <string>
#include <thread>

#include "FramesFixture.h"

namespace framestest {
namespace {

using Frame = Zyl::InterfaceRef<Quor::IVideoFrame>;

struct BadAnswer {
  const char* name;
  Answer answer;
};

class FrameRetryTest : public FramesFixture, public ::testing::WithParamInterface<BadAnswer> {};

TEST_P(FrameRetryTest, FailingTwiceThenDeliveringGivesTheFrame) {
  const Answer bad = GetParam().answer;
  mServer->ScriptRenders({bad, bad, Answer::kFrame});
  Frame frame;
  ASSERT_EQ(Get(8, frame), Zyl::kResult_Success);
  ASSERT_TRUE(frame);
  EXPECT_EQ(IndexOf(frame), 8);

  const auto calls = mServer->RenderCalls();
  EXPECT_EQ(calls.size(), 3u);
  for (const auto& call : calls) EXPECT_EQ(call.requestID, FrameID(8, mRecord));
  EXPECT_EQ(mTrace.Count(kRenderingLine), 3);
  EXPECT_EQ(mTrace.Count(kReceivedLine), 1);
  EXPECT_EQ(mTrace.Count(kFailedLine), 0);
  EXPECT_FALSE(IsPending(8));
}

TEST_P(FrameRetryTest, AlwaysFailingEndsAfterThreeAnswersWithoutAFrame) {
  mServer->SetDefaultRender(GetParam().answer);
  Frame frame;
  EXPECT_EQ(Get(8, frame), Zyl::kResult_Failure);
  EXPECT_FALSE(frame);
  EXPECT_EQ(mServer->RenderCount(), 3u);
  EXPECT_EQ(mTrace.Count(kRenderingLine), 3);
  EXPECT_EQ(mTrace.Count(kFailedLine), 1);
  EXPECT_EQ(mTrace.Count(kReceivedLine), 0);
  EXPECT_FALSE(IsPending(8));
  EXPECT_EQ(Get(8, frame, true), Zyl::kResult_Success);
  EXPECT_FALSE(frame) << "a failed render leaves nothing in the cache";

  // The render has ended; the next request asks the server afresh.
  EXPECT_EQ(Get(8, frame), Zyl::kResult_Failure);
  EXPECT_EQ(mServer->RenderCount(), 6u);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, FrameRetryTest,
    ::testing::Values(BadAnswer{"FailureStatus", Answer::kFail}, BadAnswer{"NoBlock", Answer::kEmptyBlock},
                      BadAnswer{"NotAVideoBlock", Answer::kBadMagic},
                      BadAnswer{"HeaderLargerThanBlock", Answer::kShortBlock},
                      BadAnswer{"UnknownPixelFormat", Answer::kUnknownFormat},
                      BadAnswer{"AbsurdWidth", Answer::kAbsurdSize}),
    [](const auto& info) { return std::string(info.param.name); });

class FrameJoinRetryTest : public FramesFixture {};

TEST_F(FrameJoinRetryTest, ARequestJoiningAfterAFailureSendsOnceMoreAndTheFirstFrameEndsIt) {
  mServer->ScriptRenders({Answer::kFail, Answer::kHold, Answer::kHold});
  ASSERT_EQ(Start(12), Zyl::kResult_Success);
  mServer->WaitForHeld(1);  // the retry after the first failure
  ASSERT_TRUE(IsPending(12));

  Frame frame;
  Zyl::ResultCode code = Zyl::kResult_Failure;
  std::jthread joiner([&] { code = Get(12, frame); });
  mServer->WaitForHeld(2);  // the joining request's own send
  const auto calls = mServer->RenderCalls();
  EXPECT_EQ(calls.size(), 3u);
  for (const auto& call : calls) EXPECT_EQ(call.requestID, FrameID(12, mRecord));

  mServer->AnswerHeld(Answer::kFrame);
  joiner.join();
  mServer->Drain();
  EXPECT_EQ(code, Zyl::kResult_Success);
  ASSERT_TRUE(frame);
  EXPECT_EQ(IndexOf(frame), 12);
  EXPECT_EQ(mTrace.Count(kReceivedLine), 1) << "the later answer finds no render";
  EXPECT_EQ(mServer->RenderCount(), 3u);
  EXPECT_FALSE(IsPending(12));
}

// What changes between a render's first send and its retry so that the options built
// now would differ from the first send's.
struct OptionsChange {
  const char* name;
  Hulm::RenderParameters record;
  std::function<void(VeyraMedia::VeyraSource&, FakeFrameServer&)> change;
};

std::ostream& operator<<(std::ostream& os, const OptionsChange& c) { return os << c.name; }

class FrameRetryRendererTest : public FramesFixture, public ::testing::WithParamInterface<OptionsChange> {};

TEST_P(FrameRetryRendererTest, ARetryGoesToTheFirstSendsRendererWithoutAskingTheLinkClient) {
  mRecord = GetParam().record;
  mServer->ScriptRenders({Answer::kHold});
  Frame frame;
  Zyl::ResultCode code = Zyl::kResult_Failure;
  std::jthread waiter([&] { code = Get(8, frame); });
  mServer->WaitForHeld(1);
  GetParam().change(*mSource, *mServer);
  // The retry runs on the server's only callback thread, which also delivers every
  // GetVideoRenderer answer: a retry that asked for a renderer there would wait for ever.
  EXPECT_EQ(mServer->AnswerHeld(Answer::kFail), 1u);
  waiter.join();

  EXPECT_EQ(mServer->RendererCallsOnCallbackThread(), 0u);
  EXPECT_EQ(code, Zyl::kResult_Success);
  ASSERT_TRUE(frame);
  EXPECT_EQ(IndexOf(frame), 8);
  EXPECT_EQ(mServer->RendererCalls().size(), 1u);
  const auto calls = mServer->RenderCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].options, calls[0].options) << "the retry went to the first send's renderer";
  EXPECT_EQ(calls[1].requestID, calls[0].requestID);
  EXPECT_FALSE(IsPending(8));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, FrameRetryRendererTest,
    ::testing::Values(
        OptionsChange{"UsePreviewFiles", Record(64, 36),
                      [](VeyraMedia::VeyraSource& source, FakeFrameServer&) { source.SetUsePreviewFiles(true); }},
        OptionsChange{"NativeSizeOfAZeroSizeRecord", Record(0, 0),
                      [](VeyraMedia::VeyraSource&, FakeFrameServer& server) { server.SetFrameSize({0, 0, 32, 18}); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace framestest
