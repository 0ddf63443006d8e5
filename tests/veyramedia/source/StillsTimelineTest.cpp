// Still ranges and accelerated-renderer pixel formats of an editor sequence: the
// lookups over the reply's ranges, one request per stale flag shared by concurrent
// callers, no repeat after an error until the flag is set again, clips that are not
// editor sequences, and malformed replies that leave the data as it was.
#include <gtest/gtest.h>

#include <atomic>
#include <boost/make_shared.hpp>
#include <limits>
#include <thread>

#include "ScriptedRequestSource.h"
#include "TraceCapture.h"
#include "requests/RequestNames.h"
#include "source/VeyraSource.h"

namespace {

using namespace VeyraMedia;
using nuvmediatypes::TickTime;
using requeststest::ScriptedAnswer;
using requeststest::ScriptedRequestSource;
namespace ns = requeststest::ns;

const std::u8string kStills(RequestNames::kGetStillRanges);
const std::u8string kTimeline(RequestNames::kGetAcceleratedRendererTimelineData);
const std::u8string kSegments(RequestNames::kDetermineSmartRenderSegmentsInRange);
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

const char* const kTwoRanges = R"([[{"ticks": 0}, {"ticks": 100}], [{"ticks": 200}, {"ticks": 300}]])";

struct Clip {
  boost::shared_ptr<ScriptedRequestSource> link;
  Zyl::InterfaceRef<VeyraSource> source;
};

Clip MakeClip(std::u16string parent = u"/projects/edit.splx") {
  Clip clip;
  clip.link = boost::make_shared<ScriptedRequestSource>(std::move(parent));
  VeyraSource::CreateSource(clip.source, clip.link, 0);
  return clip;
}

Quor::StillRange RangeAt(VeyraSource& source, std::int64_t t) {
  Quor::StillRange range{TickTime(-7), TickTime(-7)};
  EXPECT_EQ(source.GetExtendedStillRange(TickTime(t), range), 0);
  return range;
}

Quor::StillRangeVector RangesIn(VeyraSource& source, std::int64_t from, std::int64_t to) {
  Quor::StillRangeVector ranges;
  source.GetExtendedStillRanges(TickTime(from), TickTime(to), ranges);
  return ranges;
}

Quor::StillRange R(std::int64_t a, std::int64_t b) { return {TickTime(a), TickTime(b)}; }

TEST(StillRanges, OneRangeLookupAtEachPlace) {
  const Clip clip = MakeClip();
  clip.link->Script(kStills, ScriptedAnswer::Value(kTwoRanges));
  const struct {
    std::int64_t t;
    Quor::StillRange expected;
  } cases[] = {{50, R(0, 100)},   {100, R(100, 100)}, {150, R(150, 150)}, {250, R(200, 300)}, {0, R(0, 100)},
               {299, R(200, 300)}, {300, R(300, 300)}, {-1, R(-1, -1)},   {kMin, R(kMin, kMin)}, {kMax, R(kMax, kMax)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.t);
    EXPECT_EQ(RangeAt(*clip.source, c.t), c.expected);
  }
  EXPECT_EQ(clip.link->Sent(kStills), 1);
}

TEST(StillRanges, RangesInASpanAreCutToItAndAppended) {
  const Clip clip = MakeClip();
  clip.link->Script(kStills, ScriptedAnswer::Value(kTwoRanges));
  const struct {
    std::int64_t from, to;
    Quor::StillRangeVector expected;
  } cases[] = {{50, 250, {R(50, 100), R(200, 250)}},
               {100, 200, {}},
               {0, 1000, {R(0, 100), R(200, 300)}},
               {kMin, kMax, {R(0, 100), R(200, 300)}},
               {250, kMax, {R(250, 300)}},
               {300, 400, {}},
               {250, 50, {}},
               {kMin, kMin, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << ".." << c.to);
    EXPECT_EQ(RangesIn(*clip.source, c.from, c.to), c.expected);
  }
  Quor::StillRangeVector kept{R(-5, -4)};
  clip.source->GetExtendedStillRanges(TickTime(0), TickTime(50), kept);
  EXPECT_EQ(kept, (Quor::StillRangeVector{R(-5, -4), R(0, 50)}));
}

TEST(StillRanges, ConcurrentCallersCauseOneRequestAndAllSeeItsRanges) {
  const Clip clip = MakeClip();
  clip.link->Script(kStills, ScriptedAnswer::Value(kTwoRanges).Held());
  std::atomic<int> matched{0};
  {
    std::vector<std::jthread> callers;
    for (int i = 0; i < 4; ++i)
      callers.emplace_back([&] { matched += RangeAt(*clip.source, 250) == R(200, 300); });
    if (clip.link->WaitForSent(1)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      clip.link->ReleaseHeld();
    }
  }
  EXPECT_EQ(matched.load(), 4);
  EXPECT_EQ(clip.link->Sent(kStills), 1);
}

TEST(StillRanges, AfterAnErrorNothingIsSentUntilTheLinkSourceIsReplaced) {
  const Clip clip = MakeClip();
  clip.link->Script(kStills, ScriptedAnswer::Error());
  EXPECT_EQ(RangeAt(*clip.source, 50), R(50, 50));
  EXPECT_EQ(RangeAt(*clip.source, 50), R(50, 50));
  EXPECT_EQ(clip.link->Sent(kStills), 1);

  const auto replacement = boost::make_shared<ScriptedRequestSource>();
  replacement->Script(kStills, ScriptedAnswer::Value(kTwoRanges));
  clip.source->ReplaceLinkSource(replacement);
  EXPECT_EQ(RangeAt(*clip.source, 50), R(0, 100));
  EXPECT_EQ(RangesIn(*clip.source, 0, 1000).size(), 2u);
  EXPECT_EQ(replacement->Sent(kStills), 1);
  EXPECT_EQ(clip.link->Sent(kStills), 1);
}

TEST(StillRanges, TheHostsLastReferenceGoingWhileARequestWaitsEndsCleanly) {
  Clip clip = MakeClip();
  clip.link->Script(kStills, ScriptedAnswer::Value(kTwoRanges).Held());
  std::atomic<bool> matched{false};
  {
    std::jthread caller([&matched, source = clip.source] { matched = RangeAt(*source, 50) == R(0, 100); });
    if (clip.link->WaitForSent(1)) {
      clip.source.Reset();
      clip.link->ReleaseHeld();
    }
  }
  EXPECT_TRUE(matched.load());
  EXPECT_EQ(clip.link.use_count(), 1);
}

// Malformed still-range replies: the ranges stay what the previous reply gave, and the
// reply dropped is said in a trace line.
class MalformedStillRanges : public ::testing::TestWithParam<const char*> {};

TEST_P(MalformedStillRanges, KeepThePreviousRanges) {
  const Clip clip = MakeClip();
  clip.link->Script(kStills, ScriptedAnswer::Value(kTwoRanges));
  ASSERT_EQ(RangeAt(*clip.source, 50), R(0, 100));
  const auto replacement = boost::make_shared<ScriptedRequestSource>();
  replacement->Script(kStills, ScriptedAnswer::Value(GetParam()));
  clip.source->ReplaceLinkSource(replacement);
  {
    const testtrace::TraceCapture trace({{"VeyraMedia", 0}}, testtrace::TraceCapture::StandardError::Silence);
    EXPECT_EQ(RangeAt(*clip.source, 250), R(200, 300));
    const auto lines = trace.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("is dropped: com.orvane.veyra.Splica.GetStillRanges"), std::string::npos) << lines[0];
  }
  EXPECT_EQ(RangesIn(*clip.source, kMin, kMax), (Quor::StillRangeVector{R(0, 100), R(200, 300)}));
  EXPECT_EQ(replacement->Sent(kStills), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, MalformedStillRanges,
    ::testing::Values(R"({"ranges": []})", R"("0-100")", R"(true)", R"([[{"ticks": 0}]])", R"([[]])", R"([5])",
                      R"([[0, 100]])", R"([[{"ticks": "0"}, {"ticks": 100}]])", R"([[{"ticks": 0.5}, {"ticks": 100}]])",
                      R"([[{"ticks": 100}, {"ticks": 0}]])",
                      R"([[{"ticks": 200}, {"ticks": 300}], [{"ticks": 0}, {"ticks": 100}]])",
                      R"([[{"ticks": 0}, {"ticks": 250}], [{"ticks": 200}, {"ticks": 300}]])", R"(null)"));

TEST(StillRanges, AReplyWithoutValueEmptiesThem) {
  const Clip clip = MakeClip();
  clip.link->Script(kStills, ScriptedAnswer::Value(kTwoRanges));
  ASSERT_EQ(RangeAt(*clip.source, 50), R(0, 100));
  const auto replacement = boost::make_shared<ScriptedRequestSource>();
  replacement->Script(kStills, ScriptedAnswer::Reply("{}"));
  clip.source->ReplaceLinkSource(replacement);
  EXPECT_EQ(RangeAt(*clip.source, 50), R(50, 50));
  EXPECT_TRUE(RangesIn(*clip.source, kMin, kMax).empty());
}

// Timeline data, seen through the pixel format AdjustRenderParameters picks: each
// entry offers one format of unknown depth, so the first offered is chosen.
constexpr std::uint32_t kFirstFormat = 0x11111111, kSecondFormat = 0x22222222, kPreviewFormat = 0x33333333;

const char* const kTwoEntries = R"([
  [{"ticks": 0}, {"StartTime": {"ticks": 0}, "EndTime": {"ticks": 1000}, "PixelFormats": [{"fourcc": 286331153}]}],
  [{"ticks": 1000}, {"StartTime": {"ticks": 1000}, "EndTime": {"ticks": 2000},
                     "PixelFormats": [{"fourcc": 572662306, "properties": 7}]}]])";

nuvmediatypes::PixelFormat FormatAt(VeyraSource& source, std::int64_t t) {
  Hulm::RenderParameters record;
  record.pixelFormat = {0x99999999u, 0};
  record.right = 1920;
  record.bottom = 1080;
  EXPECT_EQ(source.AdjustRenderParameters(TickTime(t), &record), 0);
  return record.pixelFormat;
}

TEST(TimelineData, PixelFormatsOfTheEntryThatHoldsTheTimeElseNative) {
  const Clip clip = MakeClip();
  clip.link->Script(kTimeline, ScriptedAnswer::Value(kTwoEntries));
  const struct {
    std::int64_t t;
    nuvmediatypes::PixelFormat expected;
  } cases[] = {{500, {kFirstFormat, 0x3C000}},  {0, {kFirstFormat, 0x3C000}},    {1000, {kSecondFormat, 7}},
               {1999, {kSecondFormat, 7}},      {2500, nuvmediatypes::kPixelFormat_BGRA_8u},
               {-1, nuvmediatypes::kPixelFormat_BGRA_8u}, {kMax, nuvmediatypes::kPixelFormat_BGRA_8u},
               {kMin, nuvmediatypes::kPixelFormat_BGRA_8u}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.t);
    EXPECT_EQ(FormatAt(*clip.source, c.t), c.expected);
  }
  EXPECT_EQ(clip.link->Sent(kTimeline), 1);
  EXPECT_EQ(ns::GetJSONStdString(clip.link->Arguments(0)),
            R"(["/projects/edit.splx","6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10",false])");
}

TEST(TimelineData, AChangedPreviewFlagAsksAgainWithIt) {
  const Clip clip = MakeClip();
  clip.link->Script(kTimeline, ScriptedAnswer::Value(kTwoEntries));
  EXPECT_EQ(FormatAt(*clip.source, 500).fourcc, kFirstFormat);
  clip.source->SetUsePreviewFiles(false);
  EXPECT_EQ(FormatAt(*clip.source, 500).fourcc, kFirstFormat);
  EXPECT_EQ(clip.link->Sent(kTimeline), 1);

  clip.link->Script(kTimeline, ScriptedAnswer::Value(R"([[{"ticks": 0}, {"StartTime": {"ticks": 0},
      "EndTime": {"ticks": 1000}, "PixelFormats": [{"fourcc": 858993459}]}]])"));
  clip.source->SetUsePreviewFiles(true);
  EXPECT_EQ(FormatAt(*clip.source, 500).fourcc, kPreviewFormat);
  EXPECT_EQ(FormatAt(*clip.source, 1500), nuvmediatypes::kPixelFormat_BGRA_8u);
  ASSERT_EQ(clip.link->Sent(kTimeline), 2);
  EXPECT_TRUE(ns::GetBool(ns::GetArray(clip.link->Arguments(1)).at(2)));
}

TEST(TimelineData, TheFirstEntryOfARepeatedKeyWins) {
  const Clip clip = MakeClip();
  clip.link->Script(kTimeline, ScriptedAnswer::Value(R"([
    [{"ticks": 0}, {"StartTime": {"ticks": 0}, "EndTime": {"ticks": 1000}, "PixelFormats": [{"fourcc": 286331153}]}],
    [{"ticks": 0}, {"StartTime": {"ticks": 0}, "EndTime": {"ticks": 5000}, "PixelFormats": [{"fourcc": 572662306}]}]])"));
  EXPECT_EQ(FormatAt(*clip.source, 500).fourcc, kFirstFormat);
  EXPECT_EQ(FormatAt(*clip.source, 3000), nuvmediatypes::kPixelFormat_BGRA_8u);
}

TEST(TimelineData, AfterAnErrorOrAMalformedReplyTheEntriesStayAndNothingIsSentAgain) {
  for (const char* bad : {R"([[{"ticks": 0}]])", R"([[{"ticks": 0}, 5]])", R"([[{"ticks": 0}, {"PixelFormats": 3}]])",
                          R"([[{"ticks": 0}, {"PixelFormats": [7]}]])", R"({})", "error"}) {
    SCOPED_TRACE(bad);
    const Clip clip = MakeClip();
    clip.link->Script(kTimeline, ScriptedAnswer::Value(kTwoEntries));
    ASSERT_EQ(FormatAt(*clip.source, 1500).fourcc, kSecondFormat);
    clip.link->Script(kTimeline, std::string(bad) == "error" ? ScriptedAnswer::Error() : ScriptedAnswer::Value(bad));
    clip.source->SetUsePreviewFiles(true);
    EXPECT_EQ(FormatAt(*clip.source, 1500).fourcc, kSecondFormat);
    EXPECT_EQ(FormatAt(*clip.source, 500).fourcc, kFirstFormat);
    EXPECT_EQ(clip.link->Sent(kTimeline), 2);
  }
}

// Entries that overlap, and one that ends before it starts, are kept as they came and
// looked up as any others: the entry of the greatest key not above the time, or the one
// before it, when it holds the time.
TEST(TimelineData, OverlappingEntriesAndOneThatEndsBeforeItStartsAreLookedUp) {
  const Clip clip = MakeClip();
  clip.link->Script(kTimeline, ScriptedAnswer::Value(R"([
    [{"ticks": 0}, {"StartTime": {"ticks": 0}, "EndTime": {"ticks": 1500}, "PixelFormats": [{"fourcc": 286331153}]}],
    [{"ticks": 1000}, {"StartTime": {"ticks": 1000}, "EndTime": {"ticks": 2000}, "PixelFormats": [{"fourcc": 572662306}]}],
    [{"ticks": 3000}, {"StartTime": {"ticks": 3900}, "EndTime": {"ticks": 3100}, "PixelFormats": [{"fourcc": 858993459}]}]])"));
  const struct {
    std::int64_t t;
    std::uint32_t fourcc;
  } cases[] = {{500, kFirstFormat},
               {1000, kSecondFormat},
               {1200, kSecondFormat},
               {2500, nuvmediatypes::kPixelFormat_BGRA_8u.fourcc},
               {3500, nuvmediatypes::kPixelFormat_BGRA_8u.fourcc}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.t);
    EXPECT_EQ(FormatAt(*clip.source, c.t).fourcc, c.fourcc);
  }
  EXPECT_EQ(clip.link->Sent(kTimeline), 1);
}

TEST(NotAnEditorSequence, SendsNothingAndAnswersTheDefaults) {
  for (const std::u16string parent : {u"/projects/comp.vtp", u"/projects/doc.rzd", u"/projects/missing.xml", u""}) {
    const Clip clip = MakeClip(parent);
    for (const auto& name : {kStills, kTimeline, kSegments}) clip.link->Script(name, ScriptedAnswer::Value(kTwoRanges));
    EXPECT_EQ(RangeAt(*clip.source, 50), R(50, 50));
    EXPECT_TRUE(RangesIn(*clip.source, kMin, kMax).empty());
    EXPECT_EQ(FormatAt(*clip.source, 500), nuvmediatypes::kPixelFormat_BGRA_8u);
    Quor::SmartRenderSegmentMap segments;
    segments[TickTime(5)].ClipID = 42;
    const Quor::SmartRenderSegmentMap before = segments;
    clip.source->DetermineSmartRenderSegmentsInRange(TickTime(0), TickTime(kMax), nuvmediatypes::kPixelFormat_BGRA_8u,
                                                     false, segments);
    EXPECT_EQ(segments, before);
    EXPECT_EQ(clip.link->SentTotal(), 0);
  }
}

}  // namespace
