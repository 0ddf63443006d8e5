#include "source/SequenceData.h"

#include <algorithm>
#include <limits>

#include "host/TraceLine.h"
#include "requests/NamedRequest.h"
#include "requests/RequestNames.h"
#include "requests/RequestTargets.h"
#include "requests/RequestValueWriters.h"
#include "requests/SendNamedRequest.h"

namespace VeyraMedia {

namespace {

using nuvmediatypes::TickTime;

// The range that holds t when the ranges ascend without overlapping: the first range not
// less than (t, 0), or the one before it when t lies before that one's start.
template <class Iterator, class StartOf>
Iterator StepBackUnlessStarted(Iterator found, Iterator begin, Iterator end, TickTime t, StartOf startOf) {
  if (found != end && !(t < startOf(*found))) return found;
  return found == begin ? end : std::prev(found);
}

// t + 1 tick, held at the largest time instead of overflowing.
TickTime NextTick(TickTime t) {
  return t.Get() == std::numeric_limits<std::int64_t>::max() ? t : t + nuvmediatypes::kTime_OneTick;
}

}  // namespace

void SequenceData::MarkAllStaleLocked() {
  mTimelineFetch.MarkStaleLocked();
  mStillRangesFetch.MarkStaleLocked();
}

// A store that keeps the owning source alive through its weak reference, takes the
// source lock and replaces one member. The callers wait for the gate, so the source is
// alive when a reply comes; the weak reference only makes sure of it.
template <class Data>
auto SequenceData::StoreUnderSourceLock(Data SequenceData::*member, const OwnerFetchGate& fetch,
                                        std::uint64_t generation, std::u8string_view request) {
  return [this, weak = mOwner.GetWeakReference(), member, &fetch, generation, request](Data data) {
    const Zyl::InterfaceRef<ZylUnknown> owner = weak.Resolve();
    if (!owner) return;
    nuvcore::threads::ScopedLock lock(mLink.Mutex());
    if (!fetch.IsCurrentLocked(generation)) {
      VEYRA_TRACE_LINE(10, "A reply that came after its data went stale is dropped: ", nuvcore::utility::ToStdString(request));
      return;
    }
    this->*member = std::move(data);
  };
}

void SequenceData::LoadStillRanges() {
  // A fetch through a lost link is made once more of the clip opened again, whose new
  // link source marked the data stale.
  for (bool healed = false;; healed = true) {
    boost::shared_ptr<veyra::Source> linkSource;
    GateOpener opener;
    std::uint64_t generation = 0;
    {
      nuvcore::threads::ScopedLock lock(mLink.Mutex());
      linkSource = mLink.GetLocked();
      generation = mStillRangesFetch.GenerationLocked();
      if (mStillRangesFetch.TakeStaleLocked() && linkSource && ParentIsEditorProject(*linkSource))
        opener = mStillRangesFetch.BeginFetchLocked();
    }
    mStillRangesFetch.SendAndWait(std::move(opener), [&](GateOpener handlers) {
      SendForOwner(*linkSource, NamedRequest(RequestNames::kGetStillRanges, *linkSource), std::move(handlers),
                   DecodeStillRanges,
                   StoreUnderSourceLock(&SequenceData::mStillRanges, mStillRangesFetch, generation, RequestNames::kGetStillRanges));
    });
    if (healed || !mLink.HealAfterLoss(linkSource)) return;
  }
}

void SequenceData::LoadTimelineData() {
  for (bool healed = false;; healed = true) {
    boost::shared_ptr<veyra::Source> linkSource;
    GateOpener opener;
    bool usePreviewFiles = false;
    std::uint64_t generation = 0;
    {
      nuvcore::threads::ScopedLock lock(mLink.Mutex());
      linkSource = mLink.GetLocked();
      usePreviewFiles = mLink.UsePreviewFilesLocked();
      generation = mTimelineFetch.GenerationLocked();
      if (mTimelineFetch.TakeStaleLocked() && linkSource && ParentIsEditorProject(*linkSource))
        opener = mTimelineFetch.BeginFetchLocked();
    }
    mTimelineFetch.SendAndWait(std::move(opener), [&](GateOpener handlers) {
      NamedRequest request(RequestNames::kGetAcceleratedRendererTimelineData, *linkSource);
      request.Add(WriteFlag(usePreviewFiles));
      SendForOwner(*linkSource, request, std::move(handlers), DecodeTimeline,
                   StoreUnderSourceLock(&SequenceData::mTimelineData, mTimelineFetch, generation,
                                        RequestNames::kGetAcceleratedRendererTimelineData));
    });
    if (healed || !mLink.HealAfterLoss(linkSource)) return;
  }
}

Quor::StillRange SequenceData::StillRangeAt(TickTime inTime) {
  LoadStillRanges();
  nuvcore::threads::ScopedLock lock(mLink.Mutex());
  Quor::StillRange outRange{inTime, inTime};
  const auto begin = mStillRanges.begin();
  const auto end = mStillRanges.end();
  const auto found = StepBackUnlessStarted(std::lower_bound(begin, end, Quor::StillRange{inTime, nuvmediatypes::kTime_Zero}),
                                           begin, end, inTime, [](const Quor::StillRange& r) { return r.first; });
  if (found != end && found->first <= inTime && inTime < found->second) outRange = *found;
  return outRange;
}

void SequenceData::AppendStillRanges(TickTime inStart, TickTime inEnd, Quor::StillRangeVector& ioRanges) {
  LoadStillRanges();
  nuvcore::threads::ScopedLock lock(mLink.Mutex());
  auto a = std::lower_bound(mStillRanges.begin(), mStillRanges.end(), Quor::StillRange{inStart, nuvmediatypes::kTime_Zero});
  if (a != mStillRanges.begin()) --a;
  const auto b = std::upper_bound(a, mStillRanges.end(), Quor::StillRange{NextTick(inEnd), nuvmediatypes::kTime_Zero});
  for (auto r = a; r != b; ++r) {
    const TickTime s = std::max(inStart, r->first);
    const TickTime e = std::min(inEnd, r->second);
    if (s < e) ioRanges.emplace_back(s, e);
  }
}

// The link source's getter is a plain one and is called with the lock held.
nuvmediatypes::PixelFormatVector SequenceData::PixelFormatsAt(TickTime time) {
  LoadTimelineData();
  nuvcore::threads::ScopedLock lock(mLink.Mutex());
  const auto end = mTimelineData.end();
  const auto found = StepBackUnlessStarted(mTimelineData.lower_bound(time), mTimelineData.begin(), end, time,
                                           [](const TimelineMap::value_type& e) { return e.second.start; });
  if (found != end && found->second.start <= time && time < found->second.end) return found->second.pixelFormats;
  return mLink.GetLocked()->GetNativePixelFormats();
}

boost::shared_ptr<veyra::Source> SequenceData::AskSegments(TickTime inStart, TickTime inEnd,
                                                           nuvmediatypes::PixelFormat inPixelFormat, bool inFlag,
                                                           Quor::SmartRenderSegmentMap& ioSegments) {
  boost::shared_ptr<veyra::Source> linkSource = mLink.Copy();
  if (!linkSource || !ParentIsEditorOrFCPProject(*linkSource)) return {};
  Quor::SmartRenderSegmentMap segments;
  const auto ask = [&] {
    NamedRequest request(RequestNames::kDetermineSmartRenderSegmentsInRange, *linkSource);
    request.Add(WriteTime(inStart)).Add(WriteTime(inEnd)).Add(WritePixelFormat(inPixelFormat)).Add(WriteFlag(inFlag));
    return SendAndWait(*linkSource, request, DecodeSegments, segments);
  };
  bool answered = ask();
  // A request lost with the link is asked once more of the clip opened again.
  if (!answered) {
    if (boost::shared_ptr<veyra::Source> healed = mLink.HealAfterLoss(linkSource)) {
      linkSource = std::move(healed);
      answered = ask();
    }
  }
  if (answered) ioSegments = std::move(segments);
  return linkSource;
}

}  // namespace VeyraMedia
