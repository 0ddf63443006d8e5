// The decoders of the editor's still-range, timeline and segment replies
// (source/SequenceReplies.h) on any JSON text taken as a reply: they raise only
// boost::bad_any_cast, and what they accept keeps the promises the lookups rely on:
// still ranges ascend without overlapping, timeline entries and segments do not end
// before they start, timeline entries do not overlap.
#include <boost/any.hpp>
#include <stdexcept>

#include "FuzzTarget.h"
#include "requests/ReplyReaders.h"
#include "source/SequenceReplies.h"

VEYRA_FUZZ_TARGET(SequenceReplies) {
  using veyra::fuzz::Expect;
  using veyra::fuzz::Refused;
  nuvcore::serialization::Variant reply;
  if (Refused<std::invalid_argument>("JSONParse", [&] { reply = nuvcore::serialization::JSONParse(veyra::fuzz::AsText(input)); }))
    return;
  const nuvcore::serialization::Variant* value = VeyraMedia::ReplyValue(reply);

  Quor::StillRangeVector ranges;
  if (!Refused<boost::bad_any_cast>("DecodeStillRanges", [&] { ranges = VeyraMedia::DecodeStillRanges(value); })) {
    for (std::size_t i = 0; i < ranges.size(); ++i) {
      Expect(!(ranges[i].second < ranges[i].first), "a still range that ends before it starts");
      Expect(i == 0 || !(ranges[i].first < ranges[i - 1].second), "still ranges out of order or overlapping");
    }
  }

  VeyraMedia::TimelineMap timeline;
  if (!Refused<boost::bad_any_cast>("DecodeTimeline", [&] { timeline = VeyraMedia::DecodeTimeline(value); })) {
    const VeyraMedia::TimelineEntry* previous = nullptr;
    for (const auto& [key, entry] : timeline) {
      Expect(!(entry.end < entry.start), "a timeline entry that ends before it starts");
      Expect(!previous || !(entry.start < previous->end), "timeline entries overlapping");
      previous = &entry;
    }
  }

  Quor::SmartRenderSegmentMap segments;
  if (!Refused<boost::bad_any_cast>("DecodeSegments", [&] { segments = VeyraMedia::DecodeSegments(value); })) {
    for (const auto& [key, segment] : segments)
      Expect(!(segment.EndTime < segment.StartTime), "a segment that ends before it starts");
  }
}
