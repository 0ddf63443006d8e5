#pragma once
// What `stills` and `segments` print for a linked clip, for the commands and the demo.
// May block while the plug-in asks the server; single-threaded.
#include <optional>
#include <ostream>

#include "LinkedClip.h"
#include "TimeSpanOptions.h"

namespace veyrahost {

// The still ranges inside the span (the whole clip when empty), as text or JSON.
// Defined in StillsCommand.cpp.
void WriteStillRanges(const LinkedClip& clip, const std::optional<TimeSpan>& span, bool json, std::ostream& out);
// The smart-render segments in the span with their clip streams, as text or JSON.
// Defined in SegmentsCommand.cpp.
void WriteSegments(const LinkedClip& clip, const TimeSpan& span, bool json, std::ostream& out);

}  // namespace veyrahost
