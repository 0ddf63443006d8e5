/*
 * Turns the reply value of a sequence request into still ranges, a timeline map or a segment map.
 * Each decoder gives an empty container for a null value; otherwise it reads one array element at
 * a time into a local object and adds it only when it has been read whole. A throw from a reader
 * discards the container built so far, so the caller gets a complete result or an exception.
 */
#include "source/SequenceReplies.h"

#include "nuvcore/serialization/Readers.h"
#include "requests/ReplyReaders.h"

namespace VeyraMedia {

namespace ns = nuvcore::serialization;

namespace {

// Still ranges that the lookups cannot use: they find a range by its start and step
// back one, which holds only for ranges that ascend without overlapping.
class UnorderedStillRanges : public boost::bad_any_cast {
 public:
  const char* what() const noexcept override { return "still ranges that do not ascend without overlapping"; }
};

TimelineEntry ReadTimelineEntry(const ns::Variant& object) {
  TimelineEntry entry{ReadTimeMember(object, u8"StartTime"), ReadTimeMember(object, u8"EndTime"), {}};
  for (const auto& format : ReadArrayMember(object, u8"PixelFormats")) entry.pixelFormats.push_back(ReadPixelFormat(format));
  return entry;
}

Quor::SmartRenderSegment ReadSegment(const ns::Variant& object) {
  Quor::SmartRenderSegment segment;
  segment.ClipID = ReadInteger32Member(object, u8"ClipID");
  segment.StartTime = ReadTimeMember(object, u8"StartTime");
  segment.EndTime = ReadTimeMember(object, u8"EndTime");
  segment.SegmentOffset = ReadTimeMember(object, u8"SegmentOffset");
  segment.ClipStartTime = ReadTimeMember(object, u8"ClipStartTime");
  segment.ClipEndTime = ReadTimeMember(object, u8"ClipEndTime");
  segment.ClipPath = ReadTextMember(object, u8"ClipPath");
  segment.MediaStartTime = ReadTimeMember(object, u8"MediaStartTime");
  segment.MediaEndTime = ReadTimeMember(object, u8"MediaEndTime");
  return segment;
}

}  // namespace

Quor::StillRangeVector DecodeStillRanges(const ns::Variant* value) {
  Quor::StillRangeVector ranges;
  if (!value) return ranges;
  for (const auto& element : ReadArray(*value)) {
    const Quor::StillRange range = ReadTimePair(element);
    // Touching ranges pass: after (0, 10), the range (10, 20) is accepted and (9, 20) throws. (5,
    // 3) throws even as the first element. The exception derives from boost::bad_any_cast, so a
    // handler for a misshapen reply catches it too.
    if (range.second < range.first || (!ranges.empty() && range.first < ranges.back().second)) throw UnorderedStillRanges();
    ranges.push_back(range);
  }
  return ranges;
}

TimelineMap DecodeTimeline(const ns::Variant* value) {
  TimelineMap timeline;
  if (!value) return timeline;
  for (const auto& element : ReadArray(*value)) {
    ReplyKeyedEntry keyed = ReadKeyedEntry(element);
    TimelineEntry entry = ReadTimelineEntry(keyed.object);
    // try_emplace leaves an existing entry alone. The element has been read by then, so a
    // malformed one throws even when its key is a duplicate.
    timeline.try_emplace(keyed.key, std::move(entry));
  }
  return timeline;
}

Quor::SmartRenderSegmentMap DecodeSegments(const ns::Variant* value) {
  Quor::SmartRenderSegmentMap segments;
  if (!value) return segments;
  for (const auto& element : ReadArray(*value)) {
    ReplyKeyedEntry keyed = ReadKeyedEntry(element);
    Quor::SmartRenderSegment segment = ReadSegment(keyed.object);
    segments.try_emplace(keyed.key, std::move(segment));
  }
  return segments;
}

}  // namespace VeyraMedia
