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
//                 the lookups rely on ascending ranges that do not overlap.
//   timeline      elements under a key already seen are dropped (the first wins); a kept
//                 entry whose end is before its start, or that starts before the end of
//                 the kept entry of the next lower key: malformed.
//   segments      elements under a key already seen are dropped (the first wins); a
//                 segment whose end is before its start: malformed. Segments may overlap
//                 (clips on several tracks).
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
