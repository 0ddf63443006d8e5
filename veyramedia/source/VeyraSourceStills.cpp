// Still ranges, smart-render segments and the pixel formats offered at a time, from the
// editor's named requests. Still ranges and timeline data are fetched once per stale
// flag on the source's owner gates and kept; segments are asked for on every call and
// then get clip streams (VeyraSourceClipStreams.cpp). Items that are not editor
// projects send nothing: no still ranges, the native pixel formats, the host's segment
// map left as it was.
#include <algorithm>
#include <limits>

#include "VeyraMedia/ClassIDs.h"
#include "requests/NamedRequest.h"
#include "requests/RequestNames.h"
#include "requests/RequestTargets.h"
#include "requests/RequestValueWriters.h"
#include "requests/SendNamedRequest.h"
#include "source/VeyraSource.h"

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

// A store that reaches the source through a weak reference, takes the source lock and
// replaces one member. The callers wait for the gate, so the source is alive when a
// reply comes; the weak reference only makes sure of it.
template <class Data>
auto VeyraSource::StoreUnderSourceLock(Data VeyraSource::*member) {
  return [weak = GetWeakReference(), member](Data data) {
    const auto self = Zyl::BrokeredReferenceCount::Resolve<VeyraSource>(weak, kVeyraSourceClassID);
    if (!self) return;
    nuvcore::threads::ScopedLock lock(self->mLink.Mutex());
    (*self).*member = std::move(data);
  };
}

void VeyraSource::LoadStillRanges() {
  boost::shared_ptr<veyra::Source> linkSource;
  GateOpener opener;
  {
    nuvcore::threads::ScopedLock lock(mLink.Mutex());
    linkSource = mLink.GetLocked();
    if (mStillRangesFetch.TakeStaleLocked() && linkSource && ParentIsEditorProject(*linkSource))
      opener = mStillRangesFetch.BeginFetchLocked();
  }
  mStillRangesFetch.SendAndWait(std::move(opener), [&](GateOpener handlers) {
    SendForOwner(*linkSource, NamedRequest(RequestNames::kGetStillRanges, *linkSource), std::move(handlers),
                 DecodeStillRanges, StoreUnderSourceLock(&VeyraSource::mStillRanges));
  });
}

void VeyraSource::LoadTimelineData() {
  boost::shared_ptr<veyra::Source> linkSource;
  GateOpener opener;
  bool usePreviewFiles = false;
  {
    nuvcore::threads::ScopedLock lock(mLink.Mutex());
    linkSource = mLink.GetLocked();
    usePreviewFiles = mLink.UsePreviewFilesLocked();
    if (mTimelineFetch.TakeStaleLocked() && linkSource && ParentIsEditorProject(*linkSource))
      opener = mTimelineFetch.BeginFetchLocked();
  }
  mTimelineFetch.SendAndWait(std::move(opener), [&](GateOpener handlers) {
    NamedRequest request(RequestNames::kGetAcceleratedRendererTimelineData, *linkSource);
    request.Add(WriteFlag(usePreviewFiles));
    SendForOwner(*linkSource, request, std::move(handlers), DecodeTimeline,
                 StoreUnderSourceLock(&VeyraSource::mTimelineData));
  });
}

Zyl::ResultCode VeyraSource::GetExtendedStillRange(TickTime inTime, Quor::StillRange& outRange) {
  LoadStillRanges();
  nuvcore::threads::ScopedLock lock(mLink.Mutex());
  outRange = {inTime, inTime};
  const auto begin = mStillRanges.begin();
  const auto end = mStillRanges.end();
  const auto found = StepBackUnlessStarted(std::lower_bound(begin, end, Quor::StillRange{inTime, nuvmediatypes::kTime_Zero}),
                                           begin, end, inTime, [](const Quor::StillRange& r) { return r.first; });
  if (found != end && found->first <= inTime && inTime < found->second) outRange = *found;
  return Zyl::kResult_Success;
}

void VeyraSource::GetExtendedStillRanges(TickTime inStart, TickTime inEnd, Quor::StillRangeVector& ioRanges) {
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
nuvmediatypes::PixelFormatVector VeyraSource::PixelFormatsAt(TickTime time) {
  LoadTimelineData();
  nuvcore::threads::ScopedLock lock(mLink.Mutex());
  const auto end = mTimelineData.end();
  const auto found = StepBackUnlessStarted(mTimelineData.lower_bound(time), mTimelineData.begin(), end, time,
                                           [](const TimelineMap::value_type& e) { return e.second.start; });
  if (found != end && found->second.start <= time && time < found->second.end) return found->second.pixelFormats;
  return mLink.GetLocked()->GetNativePixelFormats();
}

void VeyraSource::DetermineSmartRenderSegmentsInRange(TickTime inStart, TickTime inEnd,
                                                      nuvmediatypes::PixelFormat inPixelFormat, bool inFlag,
                                                      Quor::SmartRenderSegmentMap& ioSegments) {
  const boost::shared_ptr<veyra::Source> linkSource = CopyLinkSource();
  if (!linkSource || !ParentIsEditorOrFCPProject(*linkSource)) return;
  NamedRequest request(RequestNames::kDetermineSmartRenderSegmentsInRange, *linkSource);
  request.Add(WriteTime(inStart)).Add(WriteTime(inEnd)).Add(WritePixelFormat(inPixelFormat)).Add(WriteFlag(inFlag));
  Quor::SmartRenderSegmentMap segments;
  if (SendAndWait(*linkSource, request, DecodeSegments, segments)) ioSegments = std::move(segments);
  MakeClipStreams(linkSource, ioSegments);
}

}  // namespace VeyraMedia
