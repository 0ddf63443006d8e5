// Frames of a source over a real link source: the sequence of a project file rendered
// by the in-process render server through the link client, with its fault injection
// and call counters. Frames are checked by the frame-index code in pixel (0,0).
#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

#include "WaitLimit.h"
#include "CarriedRates.h"
#include "OpenLinkedSequence.h"
#include "Pixa/SharedVideoFrameCache.h"
#include "VeyraMedia/PreferencesExports.h"
#include "source/VeyraSource.h"
#include "veyra/CallCounters.h"
#include "veyra/FaultInjection.h"
#include "veyra/LinkClient.h"

namespace framestest {
namespace {

using Frame = Zyl::InterfaceRef<Quor::IVideoFrame>;
using veyra::CallCounters;
using veyra::FaultInjection;
using veyra::Operation;

// Renders frames through the whole path from VeyraSource over the link client to the render server
// and recognizes each by the number in its first pixel. Faults, held answers and call counters are
// static and shared by the process, as is the frame cache, so SetUp puts them in a known state
// before each LinkedFramesTest. Counters show how many renders a request really cost, which the
// returned frame cannot tell. Tests of waiting and cancelling hold the server's answer, act while
// it is held and then let it go. The last suite repeats the index check over a range of frame
// rates.
std::int64_t IndexOf(const Frame& frame) {
  const std::uint8_t* p = frame->GetPixels();
  return std::int64_t(p[0]) | (std::int64_t(p[1]) << 8) | (std::int64_t(p[2]) << 16);
}

class LinkedFramesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes before the sequence is opened, so a fault left by an earlier test cannot spoil the
    // opening.
    FaultInjection::ClearAll();
    CallCounters::Reset();
    const boost::shared_ptr<veyra::Source> link = OpenLinkedSequence(mProject.Path());
    ASSERT_TRUE(link);
    ASSERT_EQ(VeyraMedia::VeyraSource::CreateSource(mSource, link, 0), Zyl::kResult_Success);
    // The same project gives the same frame identifiers in every test: start uncached.
    Pixa::SharedVideoFrameCache::Instance().Clear();
    mPrefs = VeyraMedia::SourceIDToPrefs(kSequenceID);
    mRecord = Adjusted(320, 180);
    // Reset a second time, so calls made while opening the source and adjusting the record do not
    // count towards the test.
    CallCounters::Reset();
  }
  void TearDown() override {
    // Faults are cleared before the held answers are released, so a render that follows is not
    // held in turn. Only then can the wait for idle come to an end.
    FaultInjection::ClearAll();
    FaultInjection::ReleaseHeld();
    mSource.Reset();
    veyra::LinkClient::WaitForIdle();
  }

  Hulm::IVideoSource* Video() const { return mSource.Get(); }
  Hulm::IAsyncVideoSource* Async() const { return mSource.Get(); }
  static nuvmediatypes::TickTime FrameTime(std::int64_t index) {
    // Fixed at 24 frames a second, so the project has to use that rate for the index and the frame
    // to agree.
    return nuvmediatypes::FrameToTime(index, nuvmediatypes::FrameRate::FromRate(24));
  }
  // The record the host would render with: asked size adjusted by the source.
  Hulm::RenderParameters Adjusted(std::int32_t width, std::int32_t height) const {
    Hulm::RenderParameters record;
    record.pixelFormat = nuvmediatypes::kPixelFormat_BGRA_8u;
    record.right = width;
    record.bottom = height;
    record.pixelAspectRatio = nuvmediatypes::kPixelAspectRatio_Any;
    EXPECT_EQ(Video()->AdjustRenderParameters(nuvmediatypes::kTime_Zero, &record), Zyl::kResult_Success);
    return record;
  }
  Zyl::ResultCode Get(std::int64_t index, Frame& frame) {
    return Video()->GetFrame(FrameTime(index), &mRecord, mPrefs, false, frame);
  }

  // Declared first and so destroyed last: the project file outlasts the source that was opened
  // from it.
  ProjectFile mProject{"linked-frames.splx", SequenceProject(320, 180)};
  Zyl::InterfaceRef<VeyraMedia::VeyraSource> mSource;
  Quor::BinaryData mPrefs;
  Hulm::RenderParameters mRecord;
};

struct SizeCase {
  const char* name;
  std::int32_t askedWidth, askedHeight;
  std::int32_t width, height;
};

class LinkedFrameSizeTest : public LinkedFramesTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(LinkedFrameSizeTest, FramesCarryTheirIndexAtTheAdjustedSize) {
  const SizeCase& c = GetParam();
  mRecord = Adjusted(c.askedWidth, c.askedHeight);
  // Chosen around the bytes of the code: 255 and 256 cross from the first byte to the second, and
  // 70000 = 0x011170 also fills the third, as bytes 70, 11, 01.
  for (const std::int64_t index : {0, 1, 255, 256, 70000}) {
    SCOPED_TRACE(index);
    Frame frame;
    ASSERT_EQ(Get(index, frame), Zyl::kResult_Success);
    ASSERT_TRUE(frame);
    EXPECT_EQ(IndexOf(frame), index);
    EXPECT_EQ(frame->GetWidth(), c.width);
    EXPECT_EQ(frame->GetHeight(), c.height);
    EXPECT_EQ(frame->GetPixelFormat(), nuvmediatypes::kPixelFormat_BGRA_8u);
    // A lower bound, since rows may carry padding after the four bytes per pixel.
    EXPECT_GE(frame->GetRowBytes(), c.width * 4);
  }
  EXPECT_EQ(CallCounters::Get(Operation::RenderVideo), 5u);
  // All five frames have one size, and a single renderer serves them.
  EXPECT_EQ(CallCounters::Get(Operation::GetVideoRenderer), 1u);
}

// A zero size stands for the source's own size, and a larger request is not scaled up: both end at
// 320 x 180.
INSTANTIATE_TEST_SUITE_P(Sizes, LinkedFrameSizeTest,
                         ::testing::Values(SizeCase{"Native", 320, 180, 320, 180}, SizeCase{"Half", 160, 90, 160, 90},
                                           SizeCase{"Zero", 0, 0, 320, 180}, SizeCase{"Larger", 1920, 1080, 320, 180}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinkedFramesTest, AZeroSizeRecordRendersAtTheSourcesSize) {
  // Set after the adjustment, so the zero size reaches GetFrame itself and has to be resolved
  // there.
  mRecord.right = 0;
  mRecord.bottom = 0;
  Frame frame;
  ASSERT_EQ(Get(3, frame), Zyl::kResult_Success);
  EXPECT_EQ(frame->GetWidth(), 320);
  EXPECT_EQ(frame->GetHeight(), 180);
  EXPECT_EQ(IndexOf(frame), 3);
}

TEST_F(LinkedFramesTest, TwoFailedRendersAreTriedAgain) {
  // The fault is used up after two renders. The third attempt succeeds, which makes three calls
  // for one request.
  FaultInjection::Add(Operation::RenderVideo, veyra::Fault::Status(veyra::kConnectionStatus_Failed).Times(2));
  Frame frame;
  ASSERT_EQ(Get(9, frame), Zyl::kResult_Success);
  EXPECT_EQ(IndexOf(frame), 9);
  EXPECT_EQ(CallCounters::Get(Operation::RenderVideo), 3u);
}

TEST_F(LinkedFramesTest, AServerThatAlwaysFailsGivesAFailureAfterThreeRenders) {
  // No limit on the number of times here, so every attempt gets an empty answer and the request
  // gives up after the third.
  FaultInjection::Set(Operation::RenderVideo, veyra::Fault::Empty());
  Frame frame;
  EXPECT_EQ(Get(9, frame), Zyl::kResult_Failure);
  EXPECT_FALSE(frame);
  EXPECT_EQ(CallCounters::Get(Operation::RenderVideo), 3u);
}

TEST_F(LinkedFramesTest, NoRendererFromTheServerFailsTheRequestInsteadOfHanging) {
  FaultInjection::Set(Operation::GetVideoRenderer, veyra::Fault::Status(veyra::kConnectionStatus_NotFound));
  Frame frame;
  EXPECT_EQ(Get(4, frame), Zyl::kResult_Failure);
  // Starting reports success even though no renderer can be had; the failure shows in the render
  // not being pending afterwards.
  EXPECT_EQ(Async()->StartFrameRender(FrameTime(4), &mRecord, mPrefs), Zyl::kResult_Success);
  EXPECT_FALSE(Async()->IsFrameRenderPending(FrameTime(4), &mRecord, 0, mPrefs));
  EXPECT_EQ(CallCounters::Get(Operation::RenderVideo), 0u);

  FaultInjection::Clear(Operation::GetVideoRenderer);
  // The same source succeeds once the fault is gone, so a failed attempt to get a renderer must
  // not be remembered.
  ASSERT_EQ(Get(4, frame), Zyl::kResult_Success);
  EXPECT_EQ(IndexOf(frame), 4);
}

TEST_F(LinkedFramesTest, GetFrameJoinsAStartedRenderThatTheServerHolds) {
  FaultInjection::Set(Operation::RenderVideo, veyra::Fault::Late());
  ASSERT_EQ(Async()->StartFrameRender(FrameTime(15), &mRecord, mPrefs), Zyl::kResult_Success);
  // Makes sure the started render has reached the server before a second request for the same
  // frame appears.
  testwait::Until([] { return FaultInjection::HeldCount() >= 1; }, "one RenderVideo answer to be held");
  Frame frame;
  Zyl::ResultCode code = Zyl::kResult_Failure;
  // The release below may come before this thread has joined the render. The result is the same
  // either way: it joins the pending render or finds the finished frame in the cache, and the
  // count stays at one.
  std::jthread waiter([&] { code = Get(15, frame); });
  FaultInjection::ReleaseHeld();
  // Joined before code and frame are read, as the other thread writes both.
  waiter.join();
  EXPECT_EQ(code, Zyl::kResult_Success);
  ASSERT_TRUE(frame);
  EXPECT_EQ(IndexOf(frame), 15);
  EXPECT_EQ(CallCounters::Get(Operation::RenderVideo), 1u);
}

TEST_F(LinkedFramesTest, CancelEndsAWaitingRequestAndTellsTheServer) {
  FaultInjection::Set(Operation::RenderVideo, veyra::Fault::Late());
  Frame frame;
  // Starts as success, so the failure checked below has to come from the request itself.
  Zyl::ResultCode code = Zyl::kResult_Success;
  std::jthread waiter([&] { code = Get(16, frame); });
  // Cancelling earlier could find nothing to cancel, and the waiter would then start a render
  // whose answer is held.
  testwait::Until([] { return FaultInjection::HeldCount() >= 1; }, "one RenderVideo answer to be held");
  Async()->CancelFrameRender(FrameTime(16), &mRecord, mPrefs);
  waiter.join();
  EXPECT_EQ(code, Zyl::kResult_Failure);
  EXPECT_FALSE(frame);
  EXPECT_EQ(CallCounters::Get(Operation::CancelVideoRender), 1u);
  EXPECT_FALSE(Async()->IsFrameRenderPending(FrameTime(16), &mRecord, 0, mPrefs));
}

TEST_F(LinkedFramesTest, ASourceReleasedDuringItsRenderGoesWithTheAnswer) {
  FaultInjection::Set(Operation::RenderVideo, veyra::Fault::Late());
  // Computed while the source exists; it is the only way to find the frame once the source has
  // been released.
  const nuvcore::utility::Guid frameID = Video()->GetIdentifierForSourceVideo(FrameTime(40), &mRecord, mPrefs);
  ASSERT_EQ(Async()->StartFrameRender(FrameTime(40), &mRecord, mPrefs), Zyl::kResult_Success);
  testwait::Until([] { return FaultInjection::HeldCount() >= 1; }, "one RenderVideo answer to be held");
  // The render's callback holds the last reference: the source and its renderers end on
  // the link-client thread that brings the answer.
  mSource.Reset();
  FaultInjection::ReleaseHeld();
  // The frame is stored while the answer is handled on another thread, so the cache is not read
  // until the client is idle.
  veyra::LinkClient::WaitForIdle();
  const Frame cached = Pixa::SharedVideoFrameCache::RetrieveFromCache(frameID);
  ASSERT_TRUE(cached);
  EXPECT_EQ(IndexOf(cached), 40);
}

TEST_F(LinkedFramesTest, SixteenThreadsAskingForOneFrameCostOneRender) {
  constexpr int kThreads = 16;
  std::latch started(kThreads);
  // Sized in advance so that each thread writes only its own element and needs no lock.
  std::vector<Frame> frames(kThreads);
  std::vector<std::jthread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      started.arrive_and_wait();
      EXPECT_EQ(Get(30, frames[i]), Zyl::kResult_Success);
    });
  for (auto& thread : threads) thread.join();
  // Holds for latecomers too: a thread that asks after the render has finished is served from the
  // cache, and the pointer comparison below shows that all share one frame object.
  EXPECT_EQ(CallCounters::Get(Operation::RenderVideo), 1u);
  for (const Frame& frame : frames) {
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame.Get(), frames[0].Get());
  }
  EXPECT_EQ(IndexOf(frames[0]), 30);
}

// The host's frame N, at N x the source's ticks per frame, is frame N at every allowed
// rate, at the start, middle and end of long clips; one tick earlier is frame N - 1.
class CarriedRateFramesTest : public ::testing::TestWithParam<carriedrates::RateCase> {
 protected:
  void TearDown() override {
    mSource.Reset();
    veyra::LinkClient::WaitForIdle();
  }
  Zyl::InterfaceRef<VeyraMedia::VeyraSource> mSource;
};

TEST_P(CarriedRateFramesTest, TheFrameAtFrameNsTimeIsFrameN) {
  const carriedrates::RateCase& c = GetParam();
  const ProjectFile project("carried-rate.splx", carriedrates::Project(c));
  const boost::shared_ptr<veyra::Source> link = OpenLinkedSequence(project.Path());
  ASSERT_TRUE(link);
  ASSERT_EQ(VeyraMedia::VeyraSource::CreateSource(mSource, link, 0), Zyl::kResult_Success);
  // The rate cases share one sequence identifier, so frames cached by an earlier case are dropped
  // before this one reads any.
  Pixa::SharedVideoFrameCache::Instance().Clear();
  const nuvmediatypes::FrameRate rate = mSource->GetFrameRate();
  // Asserted first, because the times below are computed from this rate and would mean nothing if
  // it were wrong.
  ASSERT_EQ(rate.Get(), c.ticksPerFrame);
  EXPECT_EQ(nuvmediatypes::FrameCount(mSource->GetDuration(), rate), c.frames);
  const Quor::BinaryData prefs = VeyraMedia::SourceIDToPrefs(kSequenceID);
  Hulm::RenderParameters record;
  record.pixelFormat = nuvmediatypes::kPixelFormat_BGRA_8u;
  record.pixelAspectRatio = nuvmediatypes::kPixelAspectRatio_Any;
  ASSERT_EQ(mSource->AdjustRenderParameters(nuvmediatypes::kTime_Zero, &record), Zyl::kResult_Success);
  // Answers -1 when no frame comes back. A decoded index lies between 0 and 0xFFFFFF, so a failure
  // cannot be mistaken for a frame.
  const auto codedAt = [&](nuvmediatypes::TickTime time) -> std::int64_t {
    Frame frame;
    if (mSource->GetFrame(time, &record, prefs, false, frame) != Zyl::kResult_Success || !frame) return -1;
    return IndexOf(frame);
  };
  for (const std::int64_t index : carriedrates::FramesToCheck(c.frames)) {
    SCOPED_TRACE(index);
    const nuvmediatypes::TickTime start = nuvmediatypes::FrameToTime(index, rate);
    // Compared with Coded and not with the bare index, since the pixel holds just 24 bits of it.
    EXPECT_EQ(codedAt(start), carriedrates::Coded(index));
    if (index > 0) {
      // A time inside a frame belongs to that frame and is not rounded to the nearest. At 24
      // frames a second a frame lasts 29,400,000 ticks, so frame 2 starts at 58,800,000 and tick
      // 58,799,999 is still frame 1. Frame 0 has no earlier one to check.
      EXPECT_EQ(codedAt(start - nuvmediatypes::kTime_OneTick), carriedrates::Coded(index - 1));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllowedRange, CarriedRateFramesTest, ::testing::ValuesIn(carriedrates::kRateCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace framestest
