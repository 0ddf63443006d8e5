// Smart-render segments and the clip streams made for them: the reply read into the
// host's map (first of a key wins), a stream, holder and instance identifier per clip
// identifier, reuse on later calls, ClipID rewritten after an error answer too, clip 0,
// failures tried again, one stream per clip under concurrent calls, and every
// instance identifier removed once when the source goes.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <set>
#include <thread>

#include "Hulm/MediaFactory.h"
#include "Ketl/CallbackInstanceIDs.h"
#include "ScriptedRequestSource.h"
#include "requests/RequestNames.h"
#include "source/VeyraSource.h"

namespace {

using namespace VeyraMedia;
using nuvmediatypes::TickTime;
using requeststest::ScriptedAnswer;
using requeststest::ScriptedRequestSource;
namespace ns = requeststest::ns;

// Both the name that answers are scripted under and the name that sent requests are counted by.
const std::u8string kSegments(RequestNames::kDetermineSmartRenderSegmentsInRange);

// One entry of the reply: a pair of key and segment. The key doubles as StartTime and EndTime lies
// 100 ticks later, so Segment(100, 9) runs from 100 to 200 for clip 9. Text in extra goes in
// before the closing brace and has to bring its own leading comma.
std::string Segment(std::int64_t key, std::uint32_t clipID, const std::string& extra = {}) {
  return "[{\"ticks\": " + std::to_string(key) + "}, {\"ClipID\": " + std::to_string(clipID) +
         ", \"StartTime\": {\"ticks\": " + std::to_string(key) + "}, \"EndTime\": {\"ticks\": " +
         std::to_string(key + 100) + "}" + extra + "}]";
}

std::string Segments(std::initializer_list<std::pair<std::int64_t, std::uint32_t>> list) {
  std::string json = "[";
  // The size is 1 while only the bracket is there, so the first entry gets no comma before it.
  for (const auto& [key, clip] : list) json += (json.size() > 1 ? ", " : "") + Segment(key, clip);
  return json + "]";
}

// Every test has a source of its own over a scripted link. The test keeps the link too, to script
// answers and to look at what was sent.
class ClipStreams : public ::testing::Test {
 protected:
  void SetUp() override {
    link = boost::make_shared<ScriptedRequestSource>();
    VeyraSource::CreateSource(source, link, 0);
  }
  // The failure count is set on the factory, not on the fixture, so one left over would fail a
  // stream in a later test.
  void TearDown() override { Hulm::MediaFactory::FailNextGeneratedVideoStreams(0); }

  // The map goes in and comes out through the same parameter of the source. Taking it by value
  // here leaves the caller's copy as it was, and the result shows what the host would find in its
  // map.
  Quor::SmartRenderSegmentMap Determine(Quor::SmartRenderSegmentMap segments = {}) {
    source->DetermineSmartRenderSegmentsInRange(TickTime(0), TickTime(10000), nuvmediatypes::kPixelFormat_BGRA_8u,
                                                true, segments);
    return segments;
  }
  // The sub-clip source behind an instance identifier, through holder, stream and
  // video source, as host code would reach it.
  static Zyl::InterfaceRef<VeyraSource> SubClipOf(std::int32_t instanceID) {
    // Any link missing from the chain gives an empty reference, so a test that asserts the result
    // checks the registration, the holder, its stream and the video source at once.
    const Zyl::InterfaceRef<ZylUnknown> object = Ketl::FindCallbackInstance(instanceID);
    if (!object) return {};
    const auto holder = object.Query<Ketl::VideoStreamWithSequenceFieldTypeSuiteObject>();
    if (!holder || !holder->GetVideoStream()) return {};
    const Zyl::InterfaceRef<Hulm::IVideoSource> video = holder->GetVideoStream()->GetVideoSource();
    void* concrete = nullptr;
    if (!video || Zyl::Failed(video->QueryInterface(kVeyraSourceClassID, &concrete))) return {};
    // QueryInterface has already counted this reference, so it is adopted rather than counted a
    // second time.
    return Zyl::InterfaceRef<VeyraSource>::Adopt(static_cast<VeyraSource*>(concrete));
  }

  boost::shared_ptr<ScriptedRequestSource> link;
  Zyl::InterfaceRef<VeyraSource> source;
};

TEST_F(ClipStreams, TheReplyIsReadIntoTheMapWithEveryMember) {
  // Key 1000 comes twice, and the later entry with clip 3 must lose. The two media times are the
  // limits of a signed 64-bit integer; read through a double, 9223372036854775807 would be rounded
  // up out of range. The path's escape stands in a raw string, so the JSON reader has to decode
  // it.
  link->Script(kSegments, ScriptedAnswer::Value(R"([[{"ticks": 1000}, {"ClipID": 4294967295,
      "StartTime": {"ticks": 1000}, "EndTime": {"ticks": 2000}, "SegmentOffset": {"ticks": -5},
      "ClipStartTime": {"ticks": 900}, "ClipEndTime": {"ticks": 2100}, "ClipPath": "/media/\u00e4.mov",
      "MediaStartTime": {"ticks": 9223372036854775807}, "MediaEndTime": {"ticks": -9223372036854775808}}],
      [{"ticks": 1000}, {"ClipID": 3}], [{"ticks": 3000}, {}]])"));
  Quor::SmartRenderSegmentMap host;
  // An entry the reply does not have, to show that a good reply replaces the host's map instead of
  // being merged into it.
  host[TickTime(77)].ClipID = 5;
  const Quor::SmartRenderSegmentMap segments = Determine(host);
  // Keys 1000 and 3000 are left: the second 1000 is dropped and the host's 77 is gone.
  ASSERT_EQ(segments.size(), 2u);
  const Quor::SmartRenderSegment& first = segments.at(TickTime(1000));
  EXPECT_EQ(first.StartTime, TickTime(1000));
  EXPECT_EQ(first.EndTime, TickTime(2000));
  EXPECT_EQ(first.SegmentOffset, TickTime(-5));
  EXPECT_EQ(first.ClipStartTime, TickTime(900));
  EXPECT_EQ(first.ClipEndTime, TickTime(2100));
  EXPECT_EQ(first.ClipPath, nuvcore::utility::UTF16String(u"/media/\u00e4.mov"));
  EXPECT_EQ(first.MediaStartTime, TickTime(std::numeric_limits<std::int64_t>::max()));
  EXPECT_EQ(first.MediaEndTime, TickTime(std::numeric_limits<std::int64_t>::min()));
  // ClipID now holds an instance identifier, so the clip identifier from the reply can only be
  // checked on the sub-clip source. The largest 32-bit value must arrive there unchanged.
  const Zyl::InterfaceRef<VeyraSource> subClip = SubClipOf(static_cast<std::int32_t>(first.ClipID));
  ASSERT_TRUE(subClip);
  EXPECT_EQ(subClip->GetClipID(), 4294967295u);
  // A segment without members is still well formed and keeps its default values.
  const Quor::SmartRenderSegment& empty = segments.at(TickTime(3000));
  EXPECT_EQ(empty.EndTime, TickTime(0));
  EXPECT_TRUE(empty.ClipPath.empty());
  // The range, the pixel format and the final true are the arguments that Determine passes, in the
  // same order.
  EXPECT_EQ(ns::GetJSONStdString(link->Arguments(0)),
            R"(["/projects/edit.splx","6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10",{"ticks":0},{"ticks":10000},)"
            R"({"fourcc":1111970369,"properties":245760},true])");
}

TEST_F(ClipStreams, ClipsSevenNineSevenGetTwoStreamsAndASecondCallReusesSeven) {
  link->Script(kSegments, ScriptedAnswer::Value(Segments({{0, 7}, {100, 9}, {200, 7}})));
  const Quor::SmartRenderSegmentMap segments = Determine();
  ASSERT_EQ(segments.size(), 3u);
  // The map's field is unsigned while instance identifiers are signed, hence the casts before each
  // lookup.
  const std::int32_t seven = static_cast<std::int32_t>(segments.at(TickTime(0)).ClipID);
  const std::int32_t nine = static_cast<std::int32_t>(segments.at(TickTime(100)).ClipID);
  EXPECT_EQ(static_cast<std::int32_t>(segments.at(TickTime(200)).ClipID), seven);
  EXPECT_NE(seven, nine);
  ASSERT_TRUE(SubClipOf(seven));
  ASSERT_TRUE(SubClipOf(nine));
  EXPECT_EQ(SubClipOf(seven)->GetClipID(), 7u);
  EXPECT_EQ(SubClipOf(nine)->GetClipID(), 9u);
  // A clip other than 0 has a content state that differs from the source's own.
  EXPECT_NE(SubClipOf(seven)->GetContentState(), source->GetContentState());

  // Clip 7 returns under a new key, 500, and must get its old instance: reuse goes by clip
  // identifier, not by the segment's place in the map.
  link->Script(kSegments, ScriptedAnswer::Value(Segments({{500, 7}})));
  const Quor::SmartRenderSegmentMap again = Determine();
  EXPECT_EQ(static_cast<std::int32_t>(again.at(TickTime(500)).ClipID), seven);
  EXPECT_EQ(SubClipOf(seven)->GetClipID(), 7u);
  // Only the streams are reused; each call still sends its request.
  EXPECT_EQ(link->Sent(kSegments), 2);
}

// Clip 0 gets a stream and an instance like any other clip, but its sub-clip source has the same
// content state as the source it came from.
TEST_F(ClipStreams, ClipZeroRendersLikeTheClipItself) {
  link->Script(kSegments, ScriptedAnswer::Value(Segments({{0, 0}})));
  const Quor::SmartRenderSegmentMap segments = Determine();
  const Zyl::InterfaceRef<VeyraSource> subClip = SubClipOf(static_cast<std::int32_t>(segments.at(TickTime(0)).ClipID));
  ASSERT_TRUE(subClip);
  EXPECT_EQ(subClip->GetClipID(), 0u);
  EXPECT_EQ(subClip->GetContentState(), source->GetContentState());
}

TEST_F(ClipStreams, AfterAnErrorAnswerTheHostsMapIsKeptAndItsClipIDsRewritten) {
  link->Script(kSegments, ScriptedAnswer::Error());
  Quor::SmartRenderSegmentMap host;
  // Clip 7 stands under two keys, so the rewrite has to give both the same instance even though no
  // reply was read.
  host[TickTime(10)].ClipID = 7;
  host[TickTime(10)].ClipPath = u"kept";
  host[TickTime(20)].ClipID = 7;
  const Quor::SmartRenderSegmentMap segments = Determine(host);
  ASSERT_EQ(segments.size(), 2u);
  const std::uint32_t instance = segments.at(TickTime(10)).ClipID;
  EXPECT_EQ(segments.at(TickTime(20)).ClipID, instance);
  EXPECT_EQ(segments.at(TickTime(10)).ClipPath, nuvcore::utility::UTF16String(u"kept"));
  ASSERT_TRUE(SubClipOf(static_cast<std::int32_t>(instance)));
  EXPECT_EQ(SubClipOf(static_cast<std::int32_t>(instance))->GetClipID(), 7u);
}

TEST_F(ClipStreams, MalformedRepliesLeaveTheHostsMapAndStillRewriteIt) {
  // In order: an object in place of the list, an entry without its segment, a clip identifier as
  // text, a path as a number, a time as a bare number, and an entry that is no pair.
  for (const char* bad : {R"({"a": 1})", R"([[{"ticks": 0}]])", R"([[{"ticks": 0}, {"ClipID": "7"}]])",
                          R"([[{"ticks": 0}, {"ClipPath": 7}]])", R"([[{"ticks": 0}, {"StartTime": 5}]])", R"([7])"}) {
    SCOPED_TRACE(bad);
    link->Script(kSegments, ScriptedAnswer::Value(bad));
    Quor::SmartRenderSegmentMap host;
    host[TickTime(10)].ClipID = 11;
    const Quor::SmartRenderSegmentMap segments = Determine(host);
    // Some of these replies have a valid key 0 before the bad part. A size of 1 shows that nothing
    // read up to that point gets into the host's map.
    ASSERT_EQ(segments.size(), 1u);
    ASSERT_TRUE(SubClipOf(static_cast<std::int32_t>(segments.at(TickTime(10)).ClipID)));
  }
}

// The map of a well-formed reply is the host's, whatever its segments say of their
// times: one that ends before it starts is handed on as it came, and so are segments
// that overlap (clips on stacked tracks).
TEST_F(ClipStreams, SegmentsThatOverlapOrEndBeforeTheyStartAreHandedOn) {
  link->Script(kSegments, ScriptedAnswer::Value(R"([
    [{"ticks": 0}, {"ClipID": 7, "StartTime": {"ticks": 9}, "EndTime": {"ticks": 1}}],
    [{"ticks": 10}, {"ClipID": 8, "StartTime": {"ticks": 10}, "EndTime": {"ticks": 100}}],
    [{"ticks": 50}, {"ClipID": 9, "StartTime": {"ticks": 50}, "EndTime": {"ticks": 80}}]])"));
  const Quor::SmartRenderSegmentMap segments = Determine();
  ASSERT_EQ(segments.size(), 3u);
  EXPECT_EQ(segments.at(TickTime(0)).StartTime, TickTime(9));
  EXPECT_EQ(segments.at(TickTime(0)).EndTime, TickTime(1));
  EXPECT_EQ(segments.at(TickTime(50)).EndTime, TickTime(80));
  // Odd times must not keep a segment from getting its stream, so each one is looked up.
  for (const auto& [key, segment] : segments) EXPECT_TRUE(SubClipOf(static_cast<std::int32_t>(segment.ClipID))) << key.Get();
}

// An answer without a value counts as a reply with no segments, unlike an error or a malformed
// value, after which the host's entries stay.
TEST_F(ClipStreams, AReplyWithoutValueEmptiesTheMap) {
  link->Script(kSegments, ScriptedAnswer::Reply("{}"));
  Quor::SmartRenderSegmentMap host;
  host[TickTime(10)].ClipID = 11;
  EXPECT_TRUE(Determine(host).empty());
}

TEST_F(ClipStreams, AStreamThatCannotBeMadeKeepsTheClipIDAndIsTriedAgain) {
  link->Script(kSegments, ScriptedAnswer::Value(Segments({{0, 7}, {100, 7}})));
  // Just one failure: key 0 uses it up and keeps the plain 7, then key 100 asks for the same clip
  // in the same call and succeeds.
  Hulm::MediaFactory::FailNextGeneratedVideoStreams(1);
  const Quor::SmartRenderSegmentMap segments = Determine();
  EXPECT_EQ(segments.at(TickTime(0)).ClipID, 7u);
  const std::uint32_t instance = segments.at(TickTime(100)).ClipID;
  EXPECT_NE(instance, 7u);
  ASSERT_TRUE(SubClipOf(static_cast<std::int32_t>(instance)));
  // The next call finds the stream made for key 100, so key 0 now gets that instance as well.
  EXPECT_EQ(Determine().at(TickTime(0)).ClipID, instance);
}

TEST_F(ClipStreams, ConcurrentQueriesNeverGiveAClipTwoStreams) {
  link->Script(kSegments, ScriptedAnswer::Value(Segments({{0, 7}, {100, 9}, {200, 11}})));
  constexpr int kCallers = 8;
  // Sized beforehand, so that each thread writes to its own element and the vector never grows
  // under them.
  std::vector<Quor::SmartRenderSegmentMap> results(kCallers);
  {
    std::vector<std::jthread> callers;
    // The index is captured by value because the loop goes on changing it. The threads join at the
    // end of this block, before the results are read.
    for (int i = 0; i < kCallers; ++i) callers.emplace_back([&, i] { results[i] = Determine(); });
  }
  std::set<std::uint32_t> instances;
  for (const auto& result : results) {
    ASSERT_EQ(result.size(), 3u);
    for (const auto& [key, segment] : result) instances.insert(segment.ClipID);
    EXPECT_EQ(result.at(TickTime(0)).ClipID, results[0].at(TickTime(0)).ClipID);
    EXPECT_EQ(result.at(TickTime(200)).ClipID, results[0].at(TickTime(200)).ClipID);
  }
  // Eight callers with three segments each give 24 entries, but only three different instances.
  EXPECT_EQ(instances.size(), 3u);
  EXPECT_EQ(link->Sent(kSegments), kCallers);
}

TEST_F(ClipStreams, EveryInstanceIdentifierIsRemovedOnceWhenTheSourceGoes) {
  link->Script(kSegments, ScriptedAnswer::Value(Segments({{0, 7}, {100, 9}, {200, 7}})));
  const Quor::SmartRenderSegmentMap segments = Determine();
  // A second call that reuses both streams, so that a removal noted once per use instead of once
  // per clip would show in the counts below.
  Determine();
  const std::set<std::int32_t> ids{static_cast<std::int32_t>(segments.at(TickTime(0)).ClipID),
                                   static_cast<std::int32_t>(segments.at(TickTime(100)).ClipID)};
  ASSERT_EQ(ids.size(), 2u);
  // Keeps one holder alive past the source, so that its state can still be looked at afterwards.
  Zyl::InterfaceRef<Ketl::VideoStreamWithSequenceFieldTypeSuiteObject> kept =
      Ketl::FindCallbackInstance(*ids.begin()).Query<Ketl::VideoStreamWithSequenceFieldTypeSuiteObject>();
  ASSERT_TRUE(kept);
  for (const std::int32_t id : ids) EXPECT_EQ(Ketl::CallbackInstanceRemovals(id), 0u);
  source.Reset();
  for (const std::int32_t id : ids) {
    SCOPED_TRACE(id);
    EXPECT_EQ(Ketl::CallbackInstanceRemovals(id), 1u);
    EXPECT_FALSE(Ketl::FindCallbackInstance(id));
  }
  // Only the reference kept here is left: neither the registry nor the source still holds one.
  EXPECT_EQ(kept->StrongCount(), 1);
  EXPECT_EQ(kept->GetHostWord(), 0u);
}

TEST(SuiteObject, AnswersItsThreeIdentitiesAndNothingElse) {
  const auto holder = Ketl::VideoStreamWithSequenceFieldTypeSuiteObject::Create();
  for (const Zyl::InterfaceID& iid : {Ketl::kSuiteObjectClassID, Zyl::IWeakReferenceCapable::kIID, ZylUnknown::kIID}) {
    void* out = nullptr;
    ASSERT_EQ(holder->QueryInterfaceNoAddRef(iid, &out), 0);
    // All three identities give the IWeakReferenceCapable base as a void pointer, so that is the
    // type a caller has to cast it back to.
    EXPECT_EQ(out, static_cast<Zyl::IWeakReferenceCapable*>(holder.Get()));
  }
  // Starts as a non-null value to show that a refused query clears it.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(holder->QueryInterfaceNoAddRef(Hulm::IVideoStream::kIID, &out), Zyl::kResult_NoInterface);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(holder->QueryInterfaceNoAddRef(ZylUnknown::kIID, nullptr), Zyl::kResult_Failure);
  // The queries above, answered or refused, have added no reference.
  EXPECT_EQ(holder->StrongCount(), 1);
  {
    const Zyl::InterfaceRef<ZylUnknown> another = holder->NewReference();
    EXPECT_EQ(holder->StrongCount(), 2);
  }
  EXPECT_FALSE(holder->GetVideoStream());
  EXPECT_EQ(holder->GetHostWord(), 0u);
  const Zyl::WeakReference weak = holder->GetWeakReference();
  EXPECT_TRUE(Zyl::BrokeredReferenceCount::Resolve<Ketl::VideoStreamWithSequenceFieldTypeSuiteObject>(weak, Ketl::kSuiteObjectClassID));
}

}  // namespace
