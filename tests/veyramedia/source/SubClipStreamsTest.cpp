// The sub-clip streams of a source on their own, with a maker the test counts: one
// sub-clip per clip identifier reached through the host's instance identifier, the link
// source each is made over, a sub-clip that cannot be made asked for again, and every
// instance identifier removed once when the streams go.
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/make_shared.hpp>
#include <map>
#include <optional>
#include <vector>

#include "FakeLinkSource.h"
#include "Ketl/CallbackInstanceIDs.h"
#include "source/SubClipStreams.h"
#include "source/VeyraSource.h"

namespace {

using VeyraMedia::SubClipStreams;
using VeyraMedia::VeyraSource;
using VeyraMediaTest::FakeLinkSource;
using nuvmediatypes::TickTime;

// Makes real sub-clip sources, recording what it was asked for; answers empty for the
// clip identifiers in `refuse`.
struct CountingMaker {
  std::vector<std::pair<const veyra::Source*, std::uint32_t>> asked;
  std::vector<std::uint32_t> refuse;

  SubClipStreams::MakeSubClip Maker() {
    return [this](const boost::shared_ptr<veyra::Source>& linkSource, std::uint32_t clipID) {
      asked.emplace_back(linkSource.get(), clipID);
      Zyl::InterfaceRef<VeyraSource> source;
      if (std::find(refuse.begin(), refuse.end(), clipID) != refuse.end()) return source.Query<Hulm::IVideoSource>();
      VeyraSource::CreateSource(source, linkSource, clipID);
      return source.Query<Hulm::IVideoSource>();
    };
  }
};

Quor::SmartRenderSegmentMap SegmentsOf(std::initializer_list<std::pair<std::int64_t, std::uint32_t>> clips) {
  Quor::SmartRenderSegmentMap segments;
  for (const auto& [key, clipID] : clips) segments[TickTime(key)].ClipID = clipID;
  return segments;
}

// The clip identifier of the sub-clip source behind an instance identifier.
std::optional<std::uint32_t> SubClipIDOf(std::uint32_t instanceID) {
  const auto holder = Ketl::FindCallbackInstance(static_cast<std::int32_t>(instanceID))
                          .Query<Ketl::VideoStreamWithSequenceFieldTypeSuiteObject>();
  if (!holder || !holder->GetVideoStream()) return std::nullopt;
  const Zyl::InterfaceRef<Hulm::IVideoSource> video = holder->GetVideoStream()->GetVideoSource();
  void* concrete = nullptr;
  if (!video || Zyl::Failed(video->QueryInterface(VeyraMedia::kVeyraSourceClassID, &concrete))) return std::nullopt;
  const auto source = Zyl::InterfaceRef<VeyraSource>::Adopt(static_cast<VeyraSource*>(concrete));
  return source->GetClipID();
}

TEST(SubClipStreamsTest, EachClipGetsOneSubClipOverTheLinkSourceItWasNamedFor) {
  CountingMaker maker;
  SubClipStreams streams(maker.Maker());
  const auto first = FakeLinkSource::Make();
  const auto second = FakeLinkSource::Make();
  Quor::SmartRenderSegmentMap segments = SegmentsOf({{0, 7}, {100, 9}, {200, 7}});
  streams.Assign(first, segments);
  Quor::SmartRenderSegmentMap again = SegmentsOf({{0, 9}, {50, 3}});
  streams.Assign(second, again);

  using Asked = std::pair<const veyra::Source*, std::uint32_t>;
  EXPECT_EQ(maker.asked, (std::vector<Asked>{{first.get(), 7}, {first.get(), 9}, {second.get(), 3}}));
  EXPECT_EQ(segments.at(TickTime(0)).ClipID, segments.at(TickTime(200)).ClipID);
  EXPECT_EQ(again.at(TickTime(0)).ClipID, segments.at(TickTime(100)).ClipID);
  const std::map<std::int64_t, std::uint32_t> expected{{0, 7}, {100, 9}, {200, 7}};
  for (const auto& [key, clipID] : expected) {
    SCOPED_TRACE(key);
    EXPECT_EQ(SubClipIDOf(segments.at(TickTime(key)).ClipID), clipID);
  }
  EXPECT_EQ(SubClipIDOf(again.at(TickTime(50)).ClipID), 3u);
}

TEST(SubClipStreamsTest, ASubClipThatCannotBeMadeKeepsTheClipIDAndIsAskedForAgain) {
  CountingMaker maker;
  maker.refuse = {7};
  SubClipStreams streams(maker.Maker());
  const auto link = FakeLinkSource::Make();
  Quor::SmartRenderSegmentMap segments = SegmentsOf({{0, 7}});
  streams.Assign(link, segments);
  EXPECT_EQ(segments.at(TickTime(0)).ClipID, 7u);
  maker.refuse.clear();
  streams.Assign(link, segments);
  EXPECT_EQ(SubClipIDOf(segments.at(TickTime(0)).ClipID), 7u);
  EXPECT_EQ(maker.asked.size(), 2u);
}

TEST(SubClipStreamsTest, EveryInstanceIdentifierIsRemovedOnceWhenTheStreamsGo) {
  CountingMaker maker;
  std::vector<std::int32_t> ids;
  {
    SubClipStreams streams(maker.Maker());
    Quor::SmartRenderSegmentMap segments = SegmentsOf({{0, 1}, {100, 2}});
    streams.Assign(FakeLinkSource::Make(), segments);
    for (const auto& [key, segment] : segments) ids.push_back(static_cast<std::int32_t>(segment.ClipID));
    for (const std::int32_t id : ids) EXPECT_EQ(Ketl::CallbackInstanceRemovals(id), 0u);
  }
  ASSERT_EQ(ids.size(), 2u);
  for (const std::int32_t id : ids) {
    SCOPED_TRACE(id);
    EXPECT_EQ(Ketl::CallbackInstanceRemovals(id), 1u);
    EXPECT_FALSE(Ketl::FindCallbackInstance(id));
  }
}

}  // namespace
