// FrameRenders on its own: when a pending render starts, is joined, resent, retried and
// removed, and that two renderers made for the same options leave the first cached.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <thread>
#include <vector>

#include "source/FrameRenders.h"

namespace {

using VeyraMedia::FrameRenders;
using VeyraMedia::PendingRender;

// Drives the bookkeeping of pending renders directly, with no server or source behind it. Join
// hands out a render and says whether the caller has to send it; Answer then decides whether that
// render is retried, sent again after a lost link, or ended, and Remove ends it from outside.
// Every render here is for this one identifier, so the tests can tell renders apart only by the
// render object. The renderers form a separate store, looked up by options and link source
// together.
const nuvcore::utility::Guid kFrame{0x01020304, 0x0506, 0x0708, {1, 2, 3, 4, 5, 6, 7, 8}};

// Serves as the factory JoinOrStart calls for a new render, and also supplies an unrelated render
// to the Remove test.
boost::shared_ptr<PendingRender> MakeRender() {
  return boost::make_shared<PendingRender>(nuvmediatypes::TickTime(0), Hulm::RenderParameters{}, u"");
}

// The frame output stays local because these tests look only at the render and the send flag.
FrameRenders::Joined Join(FrameRenders& renders, bool startOnly = false) {
  Zyl::InterfaceRef<Quor::IVideoFrame> frame;
  return renders.JoinOrStart(kFrame, startOnly, frame, MakeRender);
}

TEST(FrameRenders, AStartedRenderIsJoinedWithoutASendUntilItHasFailed) {
  FrameRenders renders;
  const FrameRenders::Joined first = Join(renders);
  ASSERT_TRUE(first.render);
  EXPECT_TRUE(first.send);
  EXPECT_TRUE(renders.IsPending(kFrame));
  const FrameRenders::Joined second = Join(renders);
  EXPECT_EQ(second.render, first.render);
  EXPECT_FALSE(second.send);
  // A start-only request for a render already pending gets no render back, as it has nothing to
  // send or wait for.
  EXPECT_FALSE(Join(renders, true).render);

  const FrameRenders::Answered failed = renders.Answer(kFrame, first.render.get(), true, true, 3);
  EXPECT_EQ(failed.render, first.render);
  EXPECT_TRUE(failed.retry);
  // The render is still pending with one failure counted, and that alone turns a plain join into
  // one that must send.
  EXPECT_TRUE(Join(renders).send);
}

TEST(FrameRenders, AnAnswerEndsTheRenderAfterTheLastRetryOrAtOnceWithAFrame) {
  for (const bool failed : {true, false}) {
    SCOPED_TRACE(failed);
    FrameRenders renders;
    const auto render = Join(renders).render;
    // With a limit of 3, failures 1 and 2 ask for a retry and the third ends the render; a
    // delivered frame ends it on the first answer.
    const int answers = failed ? 3 : 1;
    for (int i = 1; i <= answers; ++i) {
      const FrameRenders::Answered answered = renders.Answer(kFrame, render.get(), failed, true, 3);
      EXPECT_EQ(answered.render, render);
      EXPECT_EQ(answered.retry, failed && i < 3);
    }
    EXPECT_FALSE(renders.IsPending(kFrame));
    EXPECT_FALSE(renders.Answer(kFrame, render.get(), failed, true, 3).render);
  }
}

TEST(FrameRenders, AnAnswerToAnEarlierRenderOfTheFrameEndsNothing) {
  FrameRenders renders;
  // Holding this pointer keeps the removed render's memory in use, so the later render cannot get
  // the same address and be mistaken for it.
  const auto earlier = Join(renders).render;
  ASSERT_TRUE(renders.Remove(kFrame, earlier));
  const auto later = Join(renders).render;
  for (const bool failed : {true, false}) {
    SCOPED_TRACE(failed);
    EXPECT_FALSE(renders.Answer(kFrame, earlier.get(), failed, true, 3).render);
    EXPECT_FALSE(renders.Answer(kFrame, nullptr, failed, true, 3).render);
    EXPECT_EQ(renders.Find(kFrame), later);
    // A stale failure must not use up an attempt of the later render.
    EXPECT_EQ(later->AttemptCountLocked(), 0);
  }
}

TEST(FrameRenders, RemoveTakesOnlyTheSameRender) {
  FrameRenders renders;
  const auto render = Join(renders).render;
  // The identifier matches but the object does not, so nothing is removed.
  EXPECT_FALSE(renders.Remove(kFrame, MakeRender()));
  EXPECT_TRUE(renders.IsPending(kFrame));
  EXPECT_TRUE(renders.Remove(kFrame, render));
  EXPECT_FALSE(renders.Remove(kFrame, render));
  EXPECT_FALSE(renders.IsPending(kFrame));
}

TEST(FrameRenders, ARenderKeepsTheRendererItsFirstSendObtained) {
  FrameRenders renders;
  const auto render = Join(renders).render;
  EXPECT_FALSE(renders.RendererOf(*render));
  // The aliasing constructor with an empty owner gives a non-null pointer that owns nothing, so no
  // destructor ever runs on address 8.
  const auto first = boost::shared_ptr<veyra::VideoRenderer>(boost::shared_ptr<void>(), reinterpret_cast<veyra::VideoRenderer*>(8));
  const auto second = boost::shared_ptr<veyra::VideoRenderer>(boost::shared_ptr<void>(), reinterpret_cast<veyra::VideoRenderer*>(16));
  EXPECT_EQ(renders.KeepRenderer(*render, first), first);
  // The first renderer kept wins, and the caller gets that one back instead of the one it offered.
  EXPECT_EQ(renders.KeepRenderer(*render, second), first);
  EXPECT_EQ(renders.RendererOf(*render), first);
}

// Stand-ins that are only compared, never called: pointers that own nothing but a count.
boost::shared_ptr<veyra::VideoRenderer> RendererNumber(std::size_t n) {
  // The count belongs to the int, so releasing the last reference frees the int and never touches
  // the made-up address. Number 2 becomes address 16; n must not be 0, which would give a null
  // pointer.
  return boost::shared_ptr<veyra::VideoRenderer>(boost::make_shared<int>(), reinterpret_cast<veyra::VideoRenderer*>(8 * n));
}
boost::shared_ptr<veyra::Source> LinkSourceNumber(std::size_t n) {
  return boost::shared_ptr<veyra::Source>(boost::make_shared<int>(), reinterpret_cast<veyra::Source*>(8 * n));
}

TEST(FrameRenders, RenderersAddedAtOnceForEqualOptionsLeaveOne) {
  FrameRenders renders;
  const auto linkSource = LinkSourceNumber(1);
  veyra::VideoRenderOptions options;
  options.SetBounds(320, 180);
  std::vector<boost::shared_ptr<veyra::VideoRenderer>> answered(8);
  {
    // The threads are joined when this scope closes, so the answers are complete before they are
    // compared.
    std::vector<std::jthread> adders;
    for (std::size_t i = 0; i < answered.size(); ++i)
      adders.emplace_back([&, i] { answered[i] = renders.AddRenderer(options, linkSource, RendererNumber(i + 1)); });
  }
  for (const auto& renderer : answered) EXPECT_EQ(renderer, answered[0]);
  EXPECT_EQ(renders.FindRenderer(options, linkSource), answered[0]);
  // The bounds are part of the comparison, so changed options no longer find the stored renderer.
  options.SetBounds(640, 360);
  EXPECT_FALSE(renders.FindRenderer(options, linkSource));
}

// A renderer belongs to the link source it was made from: after a heal the new link
// source finds none of the lost one's, and those go when it replaces them.
TEST(FrameRenders, RenderersOfAnotherLinkSourceAreNotFoundAndGo) {
  FrameRenders renders;
  const auto lost = LinkSourceNumber(1);
  const auto healed = LinkSourceNumber(2);
  veyra::VideoRenderOptions options;
  const auto old = renders.AddRenderer(options, lost, RendererNumber(1));
  EXPECT_FALSE(renders.FindRenderer(options, healed));
  const auto made = renders.AddRenderer(options, healed, RendererNumber(2));
  EXPECT_NE(made, old);
  EXPECT_EQ(renders.FindRenderer(options, lost), old);
  // Adding the healed source's renderer evicted nothing, as the line above shows; the old one goes
  // only with this call.
  renders.DropRenderersNotOf(healed);
  EXPECT_FALSE(renders.FindRenderer(options, lost));
  EXPECT_EQ(renders.FindRenderer(options, healed), made);
}

// A failure from a lost link counts no attempt: the render stays for one send after the
// loss, keeps its attempts for the server reached then, and a second loss ends it.
TEST(FrameRenders, ARenderLostWithItsLinkIsKeptForOneMoreSend) {
  FrameRenders renders;
  const auto render = Join(renders).render;
  EXPECT_TRUE(renders.Answer(kFrame, render.get(), true, true, 3).retry);
  // The final argument marks the failure as a lost link. The count stays at 1, and the caller is
  // told to resend instead of retry.
  const FrameRenders::Answered lost = renders.Answer(kFrame, render.get(), true, true, 3, true);
  EXPECT_EQ(lost.render, render);
  EXPECT_TRUE(lost.resendAfterLoss);
  EXPECT_FALSE(lost.retry);
  EXPECT_TRUE(renders.IsPending(kFrame));
  const FrameRenders::Answered second = renders.Answer(kFrame, render.get(), true, true, 3);
  EXPECT_TRUE(second.retry) << "the loss took one of the three attempts";
  EXPECT_EQ(second.failedAnswers, 2);
  // Only two failures have been counted, yet the render ends, because its one resend after a loss
  // is spent. It is still returned, so the caller knows which render ended.
  const FrameRenders::Answered lostAgain = renders.Answer(kFrame, render.get(), true, true, 3, true);
  EXPECT_EQ(lostAgain.render, render);
  EXPECT_FALSE(lostAgain.resendAfterLoss);
  EXPECT_FALSE(renders.IsPending(kFrame));
}

}  // namespace
