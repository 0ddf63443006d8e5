// The sequence data of a source on its own, held by a component beside its SourceLink
// as a source holds it: the two stale flags marked apart, a reply stored for
// a living owner, and segments asked on every call, naming the link source they asked.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <thread>

#include "ComponentOwner.h"
#include "ScriptedRequestSource.h"
#include "TraceCapture.h"
#include "requests/RequestNames.h"
#include "source/SequenceData.h"
#include "source/SourceLink.h"

namespace {

using VeyraMedia::SequenceData;
using VeyraMedia::SourceLink;
using nuvmediatypes::TickTime;
using requeststest::ScriptedAnswer;
using requeststest::ScriptedRequestSource;
using Zyl::InterfaceRef;

const std::u8string kStills(VeyraMedia::RequestNames::kGetStillRanges);
const std::u8string kTimeline(VeyraMedia::RequestNames::kGetAcceleratedRendererTimelineData);
const std::u8string kSegments(VeyraMedia::RequestNames::kDetermineSmartRenderSegmentsInRange);

// A link and its sequence data, held by a component the way a source holds them.
struct SequenceParts {
  SequenceParts(const Zyl::BrokeredReferenceCount& references, ZylUnknown&, boost::shared_ptr<veyra::Source> source)
      : link(std::move(source)), sequence(link, references) {}
  SourceLink link;
  SequenceData sequence;
};
using Owner = componentowner::ComponentOwner<SequenceParts>;

struct Sequence {
  boost::shared_ptr<ScriptedRequestSource> link = boost::make_shared<ScriptedRequestSource>();
  InterfaceRef<Owner> owner = Owner::Create(link);
};

TEST(SequenceDataTest, TheTimelineIsMarkedStaleAloneAndANewLinkSourceMarksBoth) {
  Sequence s;
  s.link->Script(kStills, ScriptedAnswer::Value(R"([[{"ticks": 0}, {"ticks": 100}]])"));
  s.link->Script(kTimeline, ScriptedAnswer::Value("[]"));
  SequenceData& data = s.owner->parts.sequence;
  const auto fetchBoth = [&] {
    EXPECT_EQ(data.StillRangeAt(TickTime(50)), Quor::StillRange(TickTime(0), TickTime(100)));
    data.PixelFormatsAt(TickTime(50));
  };
  fetchBoth();
  fetchBoth();
  EXPECT_EQ(s.link->Sent(kStills), 1);
  EXPECT_EQ(s.link->Sent(kTimeline), 1);
  {
    const nuvcore::threads::ScopedLock lock(s.owner->parts.link.Mutex());
    data.MarkTimelineStaleLocked();
  }
  fetchBoth();
  EXPECT_EQ(s.link->Sent(kStills), 1);
  EXPECT_EQ(s.link->Sent(kTimeline), 2);
  {
    const nuvcore::threads::ScopedLock lock(s.owner->parts.link.Mutex());
    data.MarkAllStaleLocked();
  }
  fetchBoth();
  EXPECT_EQ(s.link->Sent(kStills), 2);
  EXPECT_EQ(s.link->Sent(kTimeline), 3);
}

TEST(SequenceDataTest, AStaleFetchAsksTheLinkSourceThatIsHeldThen) {
  Sequence s;
  const auto next = boost::make_shared<ScriptedRequestSource>();
  next->Script(kStills, ScriptedAnswer::Value(R"([[{"ticks": 10}, {"ticks": 20}]])"));
  EXPECT_EQ(s.owner->parts.sequence.StillRangeAt(TickTime(15)), Quor::StillRange(TickTime(15), TickTime(15)));
  {
    const nuvcore::threads::ScopedLock lock(s.owner->parts.link.Mutex());
    s.owner->parts.link.ExchangeLocked(next);
    s.owner->parts.sequence.MarkAllStaleLocked();
  }
  EXPECT_EQ(s.owner->parts.sequence.StillRangeAt(TickTime(15)), Quor::StillRange(TickTime(10), TickTime(20)));
  EXPECT_EQ(s.link->Sent(kStills), 1);
  EXPECT_EQ(next->Sent(kStills), 1);
}

// A fetch whose answer is held while the data goes stale (a new link source, or a new
// use-preview-files flag for the timeline) and is fetched again: the newer reply is
// stored and the late one of the first fetch, coming last, is dropped, not stored over it.
TEST(SequenceDataTest, AReplyThatComesAfterItsDataWentStaleIsDropped) {
  const auto stills = R"([[{"ticks": 0}, {"ticks": 100}]])";
  const auto newerStills = R"([[{"ticks": 200}, {"ticks": 300}]])";
  const auto timeline = [](std::uint32_t fourcc) {
    return R"([[{"ticks": 0}, {"StartTime": {"ticks": 0}, "EndTime": {"ticks": 100}, "PixelFormats": [{"fourcc": )" +
           std::to_string(fourcc) + "}]}]]";
  };
  const struct {
    const char* name;
    std::u8string request;
    bool newLinkSource;
  } cases[] = {{"still ranges, new link source", kStills, true},
               {"timeline, new link source", kTimeline, true},
               {"timeline, new preview flag", kTimeline, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sequence s;
    SequenceData& data = s.owner->parts.sequence;
    const bool stillsCase = c.request == kStills;
    // What the data says now: 1 for the first reply's, 2 for the newer one's, 0 for neither.
    const auto seen = [&]() -> int {
      if (stillsCase) {
        if (data.StillRangeAt(TickTime(50)) == Quor::StillRange(TickTime(0), TickTime(100))) return 1;
        return data.StillRangeAt(TickTime(250)) == Quor::StillRange(TickTime(200), TickTime(300)) ? 2 : 0;
      }
      const auto formats = data.PixelFormatsAt(TickTime(50));
      return formats.size() == 1 && formats[0].fourcc == 1 ? 1 : formats.size() == 1 && formats[0].fourcc == 2 ? 2 : 0;
    };
    s.link->Script(c.request, ScriptedAnswer::Value(stillsCase ? stills : timeline(1)).Held());
    std::jthread first([&] { seen(); });
    ASSERT_TRUE(s.link->WaitForSent(1));

    auto next = s.link;
    if (c.newLinkSource) next = boost::make_shared<ScriptedRequestSource>();
    next->Script(c.request, ScriptedAnswer::Value(stillsCase ? newerStills : timeline(2)));
    {
      const nuvcore::threads::ScopedLock lock(s.owner->parts.link.Mutex());
      if (c.newLinkSource) {
        s.owner->parts.link.ExchangeLocked(next);
        data.MarkAllStaleLocked();
      } else {
        s.owner->parts.link.SetUsePreviewFilesLocked(true);
        data.MarkTimelineStaleLocked();
      }
    }
    EXPECT_EQ(seen(), 2);
    first.join();
    const testtrace::TraceCapture trace({{"VeyraMedia", 10}}, testtrace::TraceCapture::StandardError::Silence);
    s.link->ReleaseHeld();
    // Its answer has come once the first link source answers nothing any more.
    ASSERT_TRUE(s.link->WaitForAnswered(c.newLinkSource ? 1 : 2));
    EXPECT_EQ(seen(), 2) << "the late reply replaced the newer one";
    EXPECT_EQ(next->Sent(c.request), c.newLinkSource ? 1 : 2);
    const auto lines = trace.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("after its data went stale is dropped"), std::string::npos) << lines[0];
  }
}

TEST(SequenceDataTest, SegmentsAreAskedOnEveryCallAndNameTheLinkSourceAsked) {
  Sequence s;
  s.link->Script(kSegments, ScriptedAnswer::Value("[]"));
  Quor::SmartRenderSegmentMap segments;
  for (int call = 0; call < 2; ++call) {
    const boost::shared_ptr<veyra::Source> asked = s.owner->parts.sequence.AskSegments(
        TickTime(0), TickTime(100), nuvmediatypes::kPixelFormat_BGRA_8u, false, segments);
    EXPECT_EQ(asked, s.link);
  }
  EXPECT_EQ(s.link->Sent(kSegments), 2);

  s.link->SetParentPath(u"/projects/comp.vtp");
  segments[TickTime(5)].ClipID = 42;
  EXPECT_FALSE(s.owner->parts.sequence.AskSegments(TickTime(0), TickTime(100), nuvmediatypes::kPixelFormat_BGRA_8u, false,
                                             segments));
  EXPECT_EQ(segments.size(), 1u);
  EXPECT_EQ(s.link->Sent(kSegments), 2);
}

}  // namespace
