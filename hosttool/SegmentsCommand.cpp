// veyra-host segments PROJECT [--source ID|NAME] [--host-kind N] --from S --to S [--json]:
// the smart-render segments of the linked clip in the span, as the source object's
// ISmartRenderSegmentInfo answers them for 8-bit BGRA. Each segment then carries the
// host instance identifier of its clip's stream; the editor's clip identifier is read
// back from that stream's picture (the reference server codes it in pixels (1,0) and
// (2,0)). A segment whose stream could not be made keeps the editor's identifier and
// has no instance.
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>

#include "Arguments.h"
#include "Command.h"
#include "HostError.h"
#include "HostSession.h"
#include "Ketl/CallbackInstanceIDs.h"
#include "Ketl/VideoStreamWithSequenceFieldTypeSuiteObject.h"
#include "LinkedClip.h"
#include "Quor/ISmartRenderSegmentInfo.h"
#include "Quor/IVideoFrame.h"
#include "SequenceReports.h"
#include "TimeSpanOptions.h"
#include "nuvcore/utility/Strings.h"

namespace veyrahost {
namespace {

struct SegmentRow {
  nuvmediatypes::TickTime key;
  Quor::SmartRenderSegment segment;
  std::optional<std::uint32_t> clipID;  // unknown when the clip stream's picture shows none
  std::optional<std::int32_t> instanceID;
};

// The clip identifier that a clip stream's picture codes, as docs/link-project-format.md
// gives it: bytes 0 to 2 in the blue, green and red of pixel (1,0), byte 3 in the blue
// of pixel (2,0), whose green and red are 0x56 and 0x43; nothing for a picture without
// the mark (real media). `row` is the first row of an 8-bit BGRA frame at least 3 pixels wide.
std::optional<std::uint32_t> CodedClipID(const std::uint8_t* row) {
  if (row[9] != 0x56 || row[10] != 0x43) return std::nullopt;
  return std::uint32_t(row[4]) | (std::uint32_t(row[5]) << 8) | (std::uint32_t(row[6]) << 16) |
         (std::uint32_t(row[8]) << 24);
}

// The clip stream registered under the instance identifier, if it is one.
Zyl::InterfaceRef<Hulm::IVideoStream> ClipStream(std::int32_t instanceID) {
  const auto holder =
      Ketl::FindCallbackInstance(instanceID).Query<Ketl::VideoStreamWithSequenceFieldTypeSuiteObject>();
  return holder ? holder->GetVideoStream() : Zyl::InterfaceRef<Hulm::IVideoStream>();
}

// The clip identifier the stream's frame at `time` shows, if it shows one.
std::optional<std::uint32_t> ClipIDShownBy(Hulm::IVideoStream& stream, nuvmediatypes::TickTime time, const std::string& where) {
  const Zyl::InterfaceRef<Hulm::IVideoSource> video = stream.GetVideoSource();
  Zyl::InterfaceRef<Quor::IVideoFrame> frame;
  Hulm::RenderParameters record;
  record.pixelFormat = nuvmediatypes::kPixelFormat_BGRA_8u;
  record.right = 16;
  record.bottom = 9;
  if (video) video->AdjustRenderParameters(time, &record);
  record.pixelFormat = nuvmediatypes::kPixelFormat_BGRA_8u;
  const Zyl::ResultCode code =
      video ? video->GetFrame(time, &record, Quor::BinaryData(), false, frame) : Zyl::kResult_NoInterface;
  if (Zyl::Failed(code) || !frame || frame->GetWidth() < 3 || frame->GetPixelFormat() != nuvmediatypes::kPixelFormat_BGRA_8u)
    throw HostError(Zyl::Failed(code) ? code : Zyl::kResult_Failure,
                    "The clip stream of the segment at " + where + " could not be rendered.");
  return CodedClipID(frame->GetPixels());
}

std::vector<SegmentRow> Rows(const Quor::SmartRenderSegmentMap& segments) {
  std::vector<SegmentRow> rows;
  for (const auto& [key, segment] : segments) {
    SegmentRow row{key, segment, segment.ClipID, std::nullopt};
    const auto instanceID = static_cast<std::int32_t>(segment.ClipID);
    if (const auto stream = ClipStream(instanceID)) {
      row.instanceID = instanceID;
      const nuvmediatypes::TickTime at = std::max(segment.StartTime, nuvmediatypes::kTime_Zero);
      row.clipID = ClipIDShownBy(*stream, at, SecondsText(segment.StartTime));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

void WriteJSON(const std::vector<SegmentRow>& rows, std::ostream& out) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const SegmentRow& row : rows) {
    const Quor::SmartRenderSegment& s = row.segment;
    list.push_back({{"start", s.StartTime.ToSeconds()},
                    {"end", s.EndTime.ToSeconds()},
                    {"startTicks", s.StartTime.Get()},
                    {"endTicks", s.EndTime.Get()},
                    {"clipID", row.clipID ? nlohmann::ordered_json(*row.clipID) : nlohmann::ordered_json()},
                    {"instanceID", row.instanceID ? nlohmann::ordered_json(*row.instanceID) : nlohmann::ordered_json()},
                    {"key", row.key.ToSeconds()},
                    {"segmentOffset", s.SegmentOffset.ToSeconds()},
                    {"clipStart", s.ClipStartTime.ToSeconds()},
                    {"clipEnd", s.ClipEndTime.ToSeconds()},
                    {"clipPath", nuvcore::utility::ToStdString(nuvcore::utility::View(s.ClipPath))},
                    {"mediaStart", s.MediaStartTime.ToSeconds()},
                    {"mediaEnd", s.MediaEndTime.ToSeconds()}});
  }
  out << nlohmann::ordered_json{{"segments", list}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

void WriteText(const std::string& name, const TimeSpan& span, const std::vector<SegmentRow>& rows, std::ostream& out) {
  out << rows.size() << " smart-render segment" << (rows.size() == 1 ? "" : "s") << " of \"" << name << "\" from "
      << SecondsText(span.from) << " to " << SecondsText(span.to) << (rows.empty() ? "" : ":") << "\n";
  for (const SegmentRow& row : rows) {
    const Quor::SmartRenderSegment& s = row.segment;
    out << "  " << SecondsText(s.StartTime) << " - " << SecondsText(s.EndTime) << "  clip "
        << (row.clipID ? std::to_string(*row.clipID) : "? (its picture shows no clip mark)");
    if (row.instanceID) {
      out << " (clip stream instance " << *row.instanceID << ")";
    } else {
      out << " (no clip stream)";
    }
    out << "  clip " << SecondsText(s.ClipStartTime) << " - " << SecondsText(s.ClipEndTime) << ", media "
        << SecondsText(s.MediaStartTime) << " - " << SecondsText(s.MediaEndTime);
    if (!s.ClipPath.empty()) out << ", " << nuvcore::utility::ToStdString(nuvcore::utility::View(s.ClipPath));
    out << "\n";
  }
}

}  // namespace

void WriteSegments(const LinkedClip& clip, const TimeSpan& span, bool json, std::ostream& out) {
  const auto segmentInfo = Zyl::InterfaceRef<Hulm::IVideoSource>(&clip.Video()).Query<Quor::ISmartRenderSegmentInfo>();
  if (!segmentInfo) throw HostError(Zyl::kResult_NoInterface, "The clip's source object offers no smart-render segments.");
  Quor::SmartRenderSegmentMap segments;
  segmentInfo->DetermineSmartRenderSegmentsInRange(span.from, span.to, nuvmediatypes::kPixelFormat_BGRA_8u, false, segments);
  const std::vector<SegmentRow> rows = Rows(segments);
  if (json) {
    WriteJSON(rows, out);
  } else {
    WriteText(clip.Name(), span, rows, out);
  }
}

int RunSegments(const std::vector<std::string>& words) {
  const Arguments arguments(words, {"source", "host-kind", "from", "to"}, {"json"});
  const std::string& project = arguments.Project("segments");
  const std::optional<TimeSpan> span = TimeSpanOptions(arguments, "segments");
  if (!span) throw UsageError("segments needs --from S --to S");
  HostSession session(arguments.Integer("host-kind"));
  const LinkedClip clip = LinkedClip::Open(session, project, arguments.Value("source"));
  WriteSegments(clip, *span, arguments.Flag("json"), std::cout);
  return 0;
}

}  // namespace veyrahost
