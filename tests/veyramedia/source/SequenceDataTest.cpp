// The sequence data of a source on its own, held by a small component owner beside its
// SourceLink as a source holds it: the two stale flags marked apart, a reply stored for
// a living owner, and segments asked on every call, naming the link source they asked.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "ScriptedRequestSource.h"
#include "Zyl/BrokeredReferenceCount.h"
#include "Zyl/IWeakReferenceCapable.h"
#include "requests/RequestNames.h"
#include "source/SequenceData.h"
#include "source/SourceLink.h"

namespace {

using VeyraMedia::SequenceData;
using VeyraMedia::SourceLink;
using nuvmediatypes::TickTime;
using requeststest::ScriptedAnswer;
using requeststest::ScriptedRequestSource;
using Zyl::InterfaceID;
using Zyl::InterfaceRef;

const std::u8string kStills(VeyraMedia::RequestNames::kGetStillRanges);
const std::u8string kTimeline(VeyraMedia::RequestNames::kGetAcceleratedRendererTimelineData);
const std::u8string kSegments(VeyraMedia::RequestNames::kDetermineSmartRenderSegmentsInRange);

// A component that holds a link and its sequence data the way a source does.
class Owner : public Zyl::IWeakReferenceCapable {
 public:
  static InterfaceRef<Owner> Create(boost::shared_ptr<veyra::Source> linkSource) {
    return Zyl::BrokeredReferenceCount::Create<Owner, Zyl::IWeakReferenceCapable>(std::move(linkSource));
  }
  std::int32_t AddRef() override { return mReferences.AddRef(); }
  std::int32_t Release() override { return mReferences.Release(); }
  Zyl::ResultCode QueryInterface(const InterfaceID& iid, void** out) override {
    const auto result = QueryInterfaceNoAddRef(iid, out);
    if (Zyl::Succeeded(result)) AddRef();
    return result;
  }
  Zyl::ResultCode QueryInterfaceNoAddRef(const InterfaceID& iid, void** out) override {
    if (iid == ZylUnknown::kIID || iid == Zyl::IWeakReferenceCapable::kIID) {
      *out = static_cast<Zyl::IWeakReferenceCapable*>(this);
      return Zyl::kResult_Success;
    }
    *out = nullptr;
    return Zyl::kResult_NoInterface;
  }
  Zyl::WeakReference GetWeakReference() override { return mReferences.GetWeakReference(); }

 private:
  friend class Zyl::BrokeredReferenceCount;
  Owner(const Zyl::WeakReference& references, boost::shared_ptr<veyra::Source> linkSource)
      : mReferences(references), link(std::move(linkSource)) {}
  ~Owner() override = default;

  // First member: destroyed last.
  Zyl::BrokeredReferenceCount mReferences;

 public:
  SourceLink link;
  SequenceData sequence{link, mReferences};
};

struct Sequence {
  boost::shared_ptr<ScriptedRequestSource> link = boost::make_shared<ScriptedRequestSource>();
  InterfaceRef<Owner> owner = Owner::Create(link);
};

TEST(SequenceDataTest, TheTimelineIsMarkedStaleAloneAndANewLinkSourceMarksBoth) {
  Sequence s;
  s.link->Script(kStills, ScriptedAnswer::Value(R"([[{"ticks": 0}, {"ticks": 100}]])"));
  s.link->Script(kTimeline, ScriptedAnswer::Value("[]"));
  SequenceData& data = s.owner->sequence;
  const auto fetchBoth = [&] {
    EXPECT_EQ(data.StillRangeAt(TickTime(50)), Quor::StillRange(TickTime(0), TickTime(100)));
    data.PixelFormatsAt(TickTime(50));
  };
  fetchBoth();
  fetchBoth();
  EXPECT_EQ(s.link->Sent(kStills), 1);
  EXPECT_EQ(s.link->Sent(kTimeline), 1);
  {
    const nuvcore::threads::ScopedLock lock(s.owner->link.Mutex());
    data.MarkTimelineStaleLocked();
  }
  fetchBoth();
  EXPECT_EQ(s.link->Sent(kStills), 1);
  EXPECT_EQ(s.link->Sent(kTimeline), 2);
  {
    const nuvcore::threads::ScopedLock lock(s.owner->link.Mutex());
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
  EXPECT_EQ(s.owner->sequence.StillRangeAt(TickTime(15)), Quor::StillRange(TickTime(15), TickTime(15)));
  {
    const nuvcore::threads::ScopedLock lock(s.owner->link.Mutex());
    s.owner->link.ExchangeLocked(next);
    s.owner->sequence.MarkAllStaleLocked();
  }
  EXPECT_EQ(s.owner->sequence.StillRangeAt(TickTime(15)), Quor::StillRange(TickTime(10), TickTime(20)));
  EXPECT_EQ(s.link->Sent(kStills), 1);
  EXPECT_EQ(next->Sent(kStills), 1);
}

TEST(SequenceDataTest, SegmentsAreAskedOnEveryCallAndNameTheLinkSourceAsked) {
  Sequence s;
  s.link->Script(kSegments, ScriptedAnswer::Value("[]"));
  Quor::SmartRenderSegmentMap segments;
  for (int call = 0; call < 2; ++call) {
    const boost::shared_ptr<veyra::Source> asked = s.owner->sequence.AskSegments(
        TickTime(0), TickTime(100), nuvmediatypes::kPixelFormat_BGRA_8u, false, segments);
    EXPECT_EQ(asked, s.link);
  }
  EXPECT_EQ(s.link->Sent(kSegments), 2);

  s.link->SetParentPath(u"/projects/comp.vtp");
  segments[TickTime(5)].ClipID = 42;
  EXPECT_FALSE(s.owner->sequence.AskSegments(TickTime(0), TickTime(100), nuvmediatypes::kPixelFormat_BGRA_8u, false,
                                             segments));
  EXPECT_EQ(segments.size(), 1u);
  EXPECT_EQ(s.link->Sent(kSegments), 2);
}

}  // namespace
