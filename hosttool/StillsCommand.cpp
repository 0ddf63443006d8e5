// veyra-host stills PROJECT [--source ID|NAME] [--host-kind N] [--from S --to S] [--json]:
// the still ranges of the linked clip that overlap the span (the whole clip by
// default), cut to it, as the source object's IRenderableExtendedStillInfo answers.
#include <iostream>
#include <nlohmann/json.hpp>

#include "Arguments.h"
#include "Command.h"
#include "HostError.h"
#include "HostSession.h"
#include "LinkedClip.h"
#include "Quor/IRenderableExtendedStillInfo.h"
#include "Quor/ISource.h"
#include "SequenceReports.h"
#include "TimeSpanOptions.h"

namespace veyrahost {
namespace {

void WriteJSON(const Quor::StillRangeVector& ranges, std::ostream& out) {
  // Created as an array explicitly: a default JSON value is null, so a clip without stills would
  // otherwise print null instead of [].
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  // Ticks go out next to the seconds so that a reader can use the integer time without
  // floating-point rounding.
  for (const auto& [start, end] : ranges)
    list.push_back({{"start", start.ToSeconds()}, {"end", end.ToSeconds()}, {"startTicks", start.Get()},
                    {"endTicks", end.Get()}});
  out << nlohmann::ordered_json{{"ranges", list}}.dump() << "\n";
}

// Takes the span actually queried, so the heading shows real limits even when the user gave none.
// With no ranges the heading stands alone, without its colon.
void WriteText(const std::string& name, const TimeSpan& span, const Quor::StillRangeVector& ranges, std::ostream& out) {
  out << ranges.size() << " still range" << (ranges.size() == 1 ? "" : "s") << " of \"" << name << "\" from "
      << SecondsText(span.from) << " to " << SecondsText(span.to) << (ranges.empty() ? "" : ":") << "\n";
  for (const auto& [start, end] : ranges)
    out << "  " << SecondsText(start) << " - " << SecondsText(end) << "  (ticks " << start.Get() << " - " << end.Get()
        << ")\n";
}

}  // namespace

// Still ranges are required and their absence is an error, but ISource is optional because it only
// supplies the default end.
void WriteStillRanges(const LinkedClip& clip, const std::optional<TimeSpan>& asked, bool json, std::ostream& out) {
  const Zyl::InterfaceRef<Hulm::IVideoSource> video(&clip.Video());
  const auto stills = video.Query<Quor::IRenderableExtendedStillInfo>();
  if (!stills) throw HostError(Zyl::kResult_NoInterface, "The clip's source object offers no still ranges.");
  const auto source = video.Query<Quor::ISource>();
  // Without a requested span this runs from zero to the source's duration, or from zero to zero
  // when there is no ISource. The default is built even if a span was given, since value_or
  // evaluates its argument first.
  const TimeSpan span =
      asked.value_or(TimeSpan{nuvmediatypes::kTime_Zero, source ? source->GetDuration() : nuvmediatypes::kTime_Zero});
  Quor::StillRangeVector ranges;
  stills->GetExtendedStillRanges(span.from, span.to, ranges);
  if (json) {
    WriteJSON(ranges, out);
  } else {
    WriteText(clip.Name(), span, ranges, out);
  }
}

int RunStills(const std::vector<std::string>& words) {
  const Arguments arguments(words, {"source", "host-kind", "from", "to"}, {"json"});
  const std::string& project = arguments.Project("stills");
  // Options are read before the session is created, so a span that is rejected costs no host
  // start-up.
  const std::optional<TimeSpan> span = TimeSpanOptions(arguments, "stills");
  // Declared before the clip so that it is destroyed after it.
  HostSession session(arguments.Integer("host-kind"));
  const LinkedClip clip = LinkedClip::Open(session, project, arguments.Value("source"));
  WriteStillRanges(clip, span, arguments.Flag("json"), std::cout);
  return 0;
}

}  // namespace veyrahost
