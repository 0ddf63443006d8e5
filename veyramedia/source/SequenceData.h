#pragma once
// SequenceData: what a VeyraSource learns from the editor about its sequence through
// named requests. Still ranges and timeline data (the pixel formats per range) are
// fetched once per stale flag, each on a fetch gate of its own that all callers share,
// and kept; smart-render segments are asked for on every call. Items that are not
// editor projects send nothing: no still ranges, the native pixel formats, the host's
// segment map left as it was (Final Cut Pro projects do send segments).
//
// Both kinds of kept data and their stale flags are guarded by the source lock (the
// SourceLink's); the lock is never held while a request waits, and the plain getters
// of the link source and the project-type test are called under it. A reply stores its
// data only while the source it belongs to lives (the owner's weak reference is
// resolved for the store) and while nothing made the data stale since it was asked
// for. Thread-safe.
#include <boost/shared_ptr.hpp>

#include "Quor/IRenderableExtendedStillInfo.h"
#include "Quor/SmartRenderSegment.h"
#include "Zyl/BrokeredReferenceCount.h"
#include "link/OwnerFetchGate.h"
#include "nuvmediatypes/Time.h"
#include "nuvmediatypes/VideoTypes.h"
#include "source/SequenceReplies.h"
#include "source/SourceLink.h"
#include "veyra/Source.h"

namespace VeyraMedia {

class SequenceData {
 public:
  // Asks the link source of `link`; `owner` is the reference count of the source that
  // holds this object (and `link`), both of which outlive it.
  SequenceData(SourceLink& link, const Zyl::BrokeredReferenceCount& owner) : mLink(link), mOwner(owner) {}
  SequenceData(const SequenceData&) = delete;
  SequenceData& operator=(const SequenceData&) = delete;

  // Source lock held. The timeline data must be asked for again (the use-preview-files
  // flag changed); with MarkAllStaleLocked the still ranges too (a new link source).
  void MarkTimelineStaleLocked() { mTimelineFetch.MarkStaleLocked(); }
  void MarkAllStaleLocked();

  // The still range that holds t, or (t, t) when none does. May wait for the fetch. Any thread.
  Quor::StillRange StillRangeAt(nuvmediatypes::TickTime t);
  // Appends the parts of the still ranges that lie inside [start, end]. May wait for the fetch.
  void AppendStillRanges(nuvmediatypes::TickTime start, nuvmediatypes::TickTime end, Quor::StillRangeVector& ioRanges);
  // The pixel formats offered at t: the timeline entry's, else the link source's native
  // ones. May wait for the fetch. Any thread.
  nuvmediatypes::PixelFormatVector PixelFormatsAt(nuvmediatypes::TickTime t);
  // Asks for the segments of [start, end) and puts the reply into ioSegments (a failed
  // request leaves the map as it was). Answers the link source asked, or empty when the
  // item sends no segment request (nothing sent, the map left alone). Blocks. Any thread.
  boost::shared_ptr<veyra::Source> AskSegments(nuvmediatypes::TickTime start, nuvmediatypes::TickTime end,
                                               nuvmediatypes::PixelFormat pixelFormat, bool flag,
                                               Quor::SmartRenderSegmentMap& ioSegments);

 private:
  void LoadStillRanges();
  void LoadTimelineData();
  // A reply store for the fetch gates: replaces the member under the source lock while
  // the owner lives and the fetch begun at `generation` of `fetch` is still current (a
  // reply asked of a link source since replaced, or with another use-preview-files
  // flag, is dropped: the data has been asked for again).
  template <class Data>
  auto StoreUnderSourceLock(Data SequenceData::*member, const OwnerFetchGate& fetch, std::uint64_t generation,
                            std::u8string_view request);

  SourceLink& mLink;
  const Zyl::BrokeredReferenceCount& mOwner;
  // Fetched once per stale flag (set at creation, by a new link source and, for the
  // timeline, by a changed use-preview-files flag); kept after an error.
  OwnerFetchGate mTimelineFetch;
  TimelineMap mTimelineData;
  OwnerFetchGate mStillRangesFetch;
  Quor::StillRangeVector mStillRanges;
};

}  // namespace VeyraMedia
