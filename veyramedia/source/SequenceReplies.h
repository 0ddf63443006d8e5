#pragma once
// How the replies of the editor's three sequence requests become the source's data.
// Each decoder takes the reply's "value" (null when the reply has none, which gives an
// empty result) and throws boost::bad_any_cast for a value of another shape; the caller
// then treats the reply as an error answer and keeps what it had. Nothing is read past
// what the reply holds. Pure functions, any thread.
//
// What each shape yields:
//   any request   "value" not an array; an element not an array or with fewer than two
//                 entries; a time that is not an object or whose "ticks" is not an
//                 integer; a member of another kind: malformed.
//   still ranges  a range whose end is before its start, or one that starts before the
//                 end of the range before it (unordered or overlapping): malformed, since
//                 the lookups find a range by its start and step back one, which holds
//                 only for ranges that ascend without overlapping.
//   timeline      elements under a key already seen are dropped (the first wins); the
//                 rest is kept as it came: entries may overlap (the lookup takes the
//                 entry of the greatest key not above the time, or the one before it),
//                 and an entry that ends before it starts holds no time.
//   segments      elements under a key already seen are dropped (the first wins); the
//                 rest is handed to the host as it came: segments may overlap (clips on
//                 several tracks), and one may end before it starts.
#include <map>

#include "Quor/IRenderableExtendedStillInfo.h"
#include "Quor/SmartRenderSegment.h"
#include "nuvcore/serialization/Variant.h"
#include "nuvmediatypes/Time.h"
#include "nuvmediatypes/VideoTypes.h"

namespace VeyraMedia {

// Per-range pixel formats of an editor sequence, from the accelerated renderer.
struct TimelineEntry {
  nuvmediatypes::TickTime start;
  nuvmediatypes::TickTime end;
  nuvmediatypes::PixelFormatVector pixelFormats;
};
using TimelineMap = std::map<nuvmediatypes::TickTime, TimelineEntry>;

Quor::StillRangeVector DecodeStillRanges(const nuvcore::serialization::Variant* value);
TimelineMap DecodeTimeline(const nuvcore::serialization::Variant* value);
Quor::SmartRenderSegmentMap DecodeSegments(const nuvcore::serialization::Variant* value);

}  // namespace VeyraMedia
