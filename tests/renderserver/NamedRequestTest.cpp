// The five named requests of the Splica server, answered from the project's data in
// the request encodings: times as {"ticks"}, pixel formats as {"fourcc", "properties"}.
#include <gtest/gtest.h>

#include "LinkTestSupport.h"
#include "nuvcore/serialization/Readers.h"
#include "nuvcore/threads/Gate.h"

namespace {

using namespace linktest;
namespace ns = nuvcore::serialization;

// Members to be spliced into a Splica project. The still ranges stand out of order on purpose, the
// second timeline entry has no preview formats, and clip 5 has neither a path nor formats, so the
// tests below can check sorting, fallback and format matching. Bare numbers are seconds, while
// {"ticks"} gives ticks directly.
constexpr const char* kRequestsProject = R"(
  "maximumRenderQuality": true,
  "captions": "WEBVTT\n\n00:00.000 --> 00:01.000\nHello",
  "stillRanges": [[{"ticks": 200}, {"ticks": 300}], [{"ticks": 0}, {"ticks": 100}]],
  "timeline": [
    {"start": {"ticks": 0}, "end": {"ticks": 1000}, "pixelFormats": ["BGRA"], "previewPixelFormats": ["BGRF"]},
    {"start": {"ticks": 1000}, "end": {"ticks": 2000}, "pixelFormats": [{"fourcc": "ARGB", "properties": 7}]}
  ],
  "segments": [
    {"clipID": 3, "start": 0, "end": 2, "segmentOffset": {"ticks": 5}, "clipPath": "/media/a.mov",
     "mediaStart": 1, "mediaEnd": 3},
    {"clipID": 4, "start": 2, "end": 4, "clipPath": "/media/b.mov", "pixelFormats": ["ARGB"]},
    {"clipID": 5, "start": 6, "end": 8}
  ])";

// How one request ended. The flag decides which of the other two fields holds something: the reply
// when it is true, the error when it is false.
struct Outcome {
  bool replied = false;
  ns::Variant reply;
  std::int32_t error = 0;
};

class NamedRequestTest : public LinkTest {
 protected:
  // The base class is set up first because opening the sequence needs its link. The path is kept
  // as a member since Send names this file when a test gives no other.
  void SetUp() override {
    LinkTest::SetUp();
    path = folder.Write("edit.splx", SplicaProject(kRequestsProject));
    opened = OpenSequence(path);
    ASSERT_TRUE(opened.source);
  }

  // Builds the request encoding of a time, so 5 becomes {"ticks": 5}.
  static ns::Variant Ticks(std::int64_t ticks) {
    const ns::Variant time = ns::MakeObject();
    ns::AddToObject(time, u8"ticks", ns::MakeInt(ticks));
    return time;
  }

  // Sends a request with the source's file and identifier, then `extra`.
  Outcome Send(const char* name, std::vector<ns::Variant> extra = {}, std::string file = {}, std::string id = kSequenceID) {
    // The server takes arguments by position: file, identifier, then whatever the request itself
    // needs. Swapping the first two would make every request name the wrong source.
    const ns::Variant args = ns::MakeArray();
    // An empty file stands for the project opened in SetUp, so a test cannot send an empty file
    // name through this helper.
    ns::AppendToArray(args, ns::MakeText(std::string_view(file.empty() ? path : file)));
    ns::AppendToArray(args, ns::MakeText(std::string_view(id)));
    for (auto& value : extra) ns::AppendToArray(args, value);
    Probe<ns::Variant, std::int64_t> replied;
    Probe<std::int32_t, nuvcore::utility::UTF16String, std::int64_t> failed;
    // Either callback opens the gate, so the wait below ends on success and on failure alike. The
    // callbacks capture these locals by reference, which is why Send must not return before the
    // request has ended.
    nuvcore::threads::Gate done;
    opened.source->SendRequest(
        ns::BuildCall(std::u8string_view(reinterpret_cast<const char8_t*>(name)), args),
        [&](const ns::Variant& reply, std::int64_t number) {
          replied.Callback()(reply, number);
          done.Open();
        },
        [&](std::int32_t code, const nuvcore::utility::UTF16String& message, std::int64_t number) {
          failed.Callback()(code, message, number);
          done.Open();
        });
    testwait::PassThrough(done, "the named request to be answered or to fail");
    // The gate opens at the first callback. Waiting until the link is idle gives a wrong second
    // callback time to arrive, so that the count below can catch it.
    veyra::LinkClient::WaitForIdle();
    // One request ends in one callback: 1 reply and 0 failures, or 0 and 1. A sum of 2 would mean
    // it was answered twice.
    EXPECT_EQ(replied.Count() + failed.Count(), 1);
    Outcome outcome;
    if (replied.Count()) {
      outcome.replied = true;
      outcome.reply = std::get<0>(replied.Wait());
    } else {
      outcome.error = std::get<0>(failed.Wait());
    }
    return outcome;
  }

  // The array belongs to the reply inside the outcome. Callers keep the Outcome in a local for as
  // long as they use the reference; passing a temporary would leave it dangling.
  static const ns::VariantArray& ValueArray(const Outcome& outcome) {
    EXPECT_TRUE(outcome.replied);
    return ns::GetArray(*ns::FindInObject(outcome.reply, u8"value"));
  }

  TempFolder folder;
  std::string path;
  OpenedSource opened;
};

TEST_F(NamedRequestTest, MaximumRenderQualityIsABool) {
  const Outcome outcome = Send("com.orvane.veyra.Splica.GetMaximumRenderQuality");
  ASSERT_TRUE(outcome.replied);
  EXPECT_TRUE(ns::GetBoolInObject(outcome.reply, u8"value"));
  // Requests are counted under their full name. The test sends this one once, so counts from other
  // tests must not carry over into it.
  EXPECT_EQ(veyra::CallCounters::GetRequest("com.orvane.veyra.Splica.GetMaximumRenderQuality"), 1u);
}

TEST_F(NamedRequestTest, CaptionsAreText) {
  const Outcome outcome = Send("com.orvane.veyra.Splica.GetCaptioningDataFromSource");
  ASSERT_TRUE(outcome.replied);
  EXPECT_EQ(ns::GetTextInObject(outcome.reply, u8"value"), nuvcore::utility::ToUTF16("WEBVTT\n\n00:00.000 --> 00:01.000\nHello"));
}

TEST_F(NamedRequestTest, StillRangesArePairsOfTimesInOrder) {
  const Outcome outcome = Send("com.orvane.veyra.Splica.GetStillRanges");
  const auto& ranges = ValueArray(outcome);
  ASSERT_EQ(ranges.size(), 2u);
  // The project lists 200 to 300 first, so this order passes only if the ranges come back sorted
  // by start.
  const std::int64_t expected[2][2] = {{0, 100}, {200, 300}};
  for (std::size_t i = 0; i < 2; ++i) {
    const auto [start, end] = ns::GetPair(ranges[i]);
    // A time holds its ticks and no second member.
    EXPECT_EQ(ns::GetObject(start).size(), 1u);
    EXPECT_EQ(ns::GetTicks(start), expected[i][0]);
    EXPECT_EQ(ns::GetTicks(end), expected[i][1]);
  }
}

TEST_F(NamedRequestTest, TimelineDataFollowsThePreviewFlag) {
  // The same request is sent twice, and only the flag differs.
  for (const bool preview : {false, true}) {
    SCOPED_TRACE(preview);
    const Outcome outcome = Send("com.orvane.veyra.Splica.GetAcceleratedRendererTimelineData", {ns::MakeBool(preview)});
    const auto& entries = ValueArray(outcome);
    ASSERT_EQ(entries.size(), 2u);
    // Each entry is keyed by a time, which matches the entry's start: 0 here and 1000 for the
    // second.
    const auto first = ns::GetKeyedEntry(entries[0]);
    EXPECT_EQ(first.ticks, 0);
    EXPECT_EQ(ns::GetTicksInObject(first.object, u8"StartTime"), 0);
    EXPECT_EQ(ns::GetTicksInObject(first.object, u8"EndTime"), 1000);
    const auto& formats = ns::GetArrayInObject(first.object, u8"PixelFormats");
    ASSERT_EQ(formats.size(), 1u);
    // The first timeline entry offers BGRA for final and BGRF for preview rendering, so the flag
    // alone decides which code comes back.
    EXPECT_EQ(ns::GetPixelFormat(formats[0]).fourcc,
              preview ? nuvmediatypes::kPixelFormat_BGRA_32f.fourcc : nuvmediatypes::kPixelFormat_BGRA_8u.fourcc);
    EXPECT_EQ(ns::GetPixelFormat(formats[0]).properties, 0x3C000u);
    const auto second = ns::GetKeyedEntry(entries[1]);
    EXPECT_EQ(second.ticks, 1000);
    // The second entry has no preview formats, so its ordinary format with properties 7 is
    // expected in both passes.
    EXPECT_EQ(ns::GetPixelFormat(ns::GetArrayInObject(second.object, u8"PixelFormats")[0]).properties, 7u);
  }
}

TEST_F(NamedRequestTest, SegmentsInTheRangeForTheFormat) {
  const auto second = nuvmediatypes::kTicksPerSecond;
  const ns::Variant bgra = ns::MakeObject();
  ns::AddToObject(bgra, u8"fourcc", ns::MakeUInt(nuvmediatypes::kPixelFormat_BGRA_8u.fourcc));
  ns::AddToObject(bgra, u8"properties", ns::MakeUInt(0x3C000));
  // From 1 s to 7 s with BGRA: clip 3 overlaps, clip 4 offers only ARGB, clip 5 overlaps.
  const Outcome outcome =
      Send("com.orvane.veyra.Splica.DetermineSmartRenderSegmentsInRange", {Ticks(second), Ticks(7 * second), bgra, ns::MakeBool(false)});
  const auto& segments = ValueArray(outcome);
  ASSERT_EQ(segments.size(), 2u);
  const auto first = ns::GetKeyedEntry(segments[0]);
  // The segment keeps its own start of 0 even though the range begins at 1 s: overlapping segments
  // are returned whole, not cut to the range.
  EXPECT_EQ(first.ticks, 0);
  EXPECT_EQ(ns::GetIntegerInObject<std::uint32_t>(first.object, u8"ClipID"), 3u);
  EXPECT_EQ(ns::GetTicksInObject(first.object, u8"EndTime"), 2 * second);
  // The offset was written as ticks and stays 5, whereas the bare 2 for the end became two
  // seconds' worth of ticks.
  EXPECT_EQ(ns::GetTicksInObject(first.object, u8"SegmentOffset"), 5);
  // The project gives no clip times for this segment; they come back equal to its start and end.
  EXPECT_EQ(ns::GetTicksInObject(first.object, u8"ClipStartTime"), 0);
  EXPECT_EQ(ns::GetTicksInObject(first.object, u8"ClipEndTime"), 2 * second);
  EXPECT_EQ(ns::GetTextInObject(first.object, u8"ClipPath"), nuvcore::utility::ToUTF16("/media/a.mov"));
  EXPECT_EQ(ns::GetTicksInObject(first.object, u8"MediaStartTime"), second);
  EXPECT_EQ(ns::GetTicksInObject(first.object, u8"MediaEndTime"), 3 * second);
  // Clip 5 runs from 6 s to 8 s and so reaches into the range. It names no pixel formats, and that
  // does not exclude it.
  EXPECT_EQ(ns::GetIntegerInObject<std::uint32_t>(ns::GetKeyedEntry(segments[1]).object, u8"ClipID"), 5u);
}

TEST_F(NamedRequestTest, RequestsThatDoNotFitAreErrors) {
  // An empty file makes Send use the opened project, so each row departs from a good request in
  // one respect.
  const struct {
    const char* name;
    const char* request;
    std::string file;
    std::string id;
    std::int32_t expected;
  } cases[] = {
      {"unknown request", "com.orvane.veyra.Splica.Nothing", {}, kSequenceID, veyra::kConnectionStatus_Unsupported},
      {"other identifier", "com.orvane.veyra.Splica.GetStillRanges", {}, "00000000-0000-0000-0000-000000000001",
       veyra::kConnectionStatus_NotFound},
      {"other file", "com.orvane.veyra.Splica.GetStillRanges", "/elsewhere.splx", kSequenceID, veyra::kConnectionStatus_NotFound},
      {"missing arguments", "com.orvane.veyra.Splica.DetermineSmartRenderSegmentsInRange", {}, kSequenceID,
       veyra::kConnectionStatus_BadInput},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // No extra arguments are sent. That is enough for GetStillRanges, but leaves the segment
    // request without its range, format and flag.
    const Outcome outcome = Send(c.request, {}, c.file, c.id);
    EXPECT_FALSE(outcome.replied);
    EXPECT_EQ(outcome.error, c.expected);
  }
}

TEST_F(NamedRequestTest, RequestsThatAreNoObjectsAreErrors) {
  // A null value, a text and an array. The text even contains a request's name, but a request must
  // be an object to be looked at further.
  for (const ns::Variant& request : {ns::Variant(), ns::MakeText("GetStillRanges"), ns::MakeArray()}) {
    Probe<std::int32_t, nuvcore::utility::UTF16String, std::int64_t> failed;
    bool replied = false;
    opened.source->SendRequest(request, [&](const ns::Variant&, std::int64_t) { replied = true; }, failed.Callback());
    EXPECT_EQ(std::get<0>(failed.Wait()), veyra::kConnectionStatus_BadInput);
    // The failure has arrived by now; a stray reply could still be on its way, so the flag is read
    // only once the link is idle.
    veyra::LinkClient::WaitForIdle();
    EXPECT_FALSE(replied);
    EXPECT_EQ(failed.Count(), 1);
  }
}

TEST_F(NamedRequestTest, OnlySplicaServersAnswer) {
  // The composition reuses the sequence's identifier, so file and source are both found and the
  // server's kind is the only reason left to refuse.
  const std::string composition = folder.Write("comp.vtp", std::string(R"({"application": "Vitrel", "sources": [{"id": ")") + kSequenceID +
                                                               R"(", "duration": 4}]})");
  const auto server = ConnectServer<veyra::VitrelServer>();
  auto [status, project] = OpenProject(*server, composition);
  ASSERT_TRUE(project);
  // Send goes through this member, so replacing it redirects the request to the Vitrel server.
  opened.source = FindSource(*project, kSequenceID);
  ASSERT_TRUE(opened.source);
  const Outcome outcome = Send("com.orvane.veyra.Splica.GetStillRanges", {}, composition);
  EXPECT_FALSE(outcome.replied);
  EXPECT_EQ(outcome.error, veyra::kConnectionStatus_Unsupported);
}

TEST_F(NamedRequestTest, InjectedRequestFaultsMatchByName) {
  // The fault is tied to one request name: that request fails with -77 while the next one, under
  // another name, is answered normally.
  veyra::FaultInjection::Set(veyra::Operation::SendRequest, veyra::Fault::Status(-77).ForRequest("com.orvane.veyra.Splica.GetStillRanges"));
  EXPECT_EQ(Send("com.orvane.veyra.Splica.GetStillRanges").error, -77);
  EXPECT_TRUE(Send("com.orvane.veyra.Splica.GetMaximumRenderQuality").replied);
  // Without a request name the fault applies to whichever request comes next. The request still
  // counts as answered, but its reply lacks the value.
  veyra::FaultInjection::Set(veyra::Operation::SendRequest, veyra::Fault::Empty());
  const Outcome empty = Send("com.orvane.veyra.Splica.GetMaximumRenderQuality");
  ASSERT_TRUE(empty.replied);
  EXPECT_EQ(ns::FindInObject(empty.reply, u8"value"), nullptr);
}

}  // namespace
