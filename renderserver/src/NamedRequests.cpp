/*
 * Checks a request in a fixed order (method name, application, project file, source identifier,
 * further arguments), then builds the reply as a tree of ns::Variant values from the source's
 * model. The helpers go from the innermost values (Ticks, Format) to whole answers (StillRanges,
 * Timeline, Segments), and Reply wraps the finished answer. A refusal carries a status and a text,
 * with a null reply. Nothing is kept between calls except the constant set of known names.
 */
#include "NamedRequests.h"

#include <algorithm>
#include <boost/any.hpp>
#include <set>

#include "linkwire/ConnectionStatus.h"
#include "linkwire/MessageBodies.h"
#include "nuvcore/serialization/Readers.h"

namespace veyra::renderserver {

namespace ns = nuvcore::serialization;

namespace {

// Names are compared whole and with case. A further request needs its constant here, a place in
// kKnown and its own branch in AnswerNamedRequest.
constexpr std::string_view kMaximumRenderQuality = "com.orvane.veyra.Splica.GetMaximumRenderQuality";
constexpr std::string_view kCaptions = "com.orvane.veyra.Splica.GetCaptioningDataFromSource";
constexpr std::string_view kStillRanges = "com.orvane.veyra.Splica.GetStillRanges";
constexpr std::string_view kTimeline = "com.orvane.veyra.Splica.GetAcceleratedRendererTimelineData";
constexpr std::string_view kSegments = "com.orvane.veyra.Splica.DetermineSmartRenderSegmentsInRange";

ns::Variant Ticks(std::int64_t ticks) {
  const ns::Variant object = ns::MakeObject();
  ns::AddToObject(object, u8"ticks", ns::MakeInt(ticks));
  return object;
}

ns::Variant Format(const nuvmediatypes::PixelFormat& format) {
  const ns::Variant object = ns::MakeObject();
  ns::AddToObject(object, u8"fourcc", ns::MakeUInt(format.fourcc));
  ns::AddToObject(object, u8"properties", ns::MakeUInt(format.properties));
  return object;
}

ns::Variant Formats(const std::vector<nuvmediatypes::PixelFormat>& formats) {
  const ns::Variant array = ns::MakeArray();
  for (const auto& format : formats) ns::AppendToArray(array, Format(format));
  return array;
}

// The order is part of the encoding: [start, end] for a still range, [start, details] for a
// timeline entry or a segment.
ns::Variant Pair(ns::Variant first, ns::Variant second) {
  const ns::Variant array = ns::MakeArray();
  ns::AppendToArray(array, std::move(first));
  ns::AppendToArray(array, std::move(second));
  return array;
}

ns::Variant Reply(ns::Variant value) {
  const ns::Variant reply = ns::MakeObject();
  ns::AddToObject(reply, u8"value", std::move(value));
  return reply;
}

NamedRequestResult Failure(std::int32_t status, std::string error) { return {status, std::move(error), nullptr}; }

std::string TextOf(const ns::Variant& node) { return nuvcore::utility::ToStdString(nuvcore::utility::View(ns::GetUTF8Text(node))); }

ns::Variant StillRanges(const SourceModel& source) {
  const ns::Variant value = ns::MakeArray();
  for (const auto& range : source.stillRanges) ns::AppendToArray(value, Pair(Ticks(range.start), Ticks(range.end)));
  return value;
}

ns::Variant Timeline(const SourceModel& source, bool usePreviewFiles) {
  const ns::Variant value = ns::MakeArray();
  for (const auto& entry : source.timeline) {
    const ns::Variant range = ns::MakeObject();
    ns::AddToObject(range, u8"StartTime", Ticks(entry.span.start));
    ns::AddToObject(range, u8"EndTime", Ticks(entry.span.end));
    // Preview formats replace the ordinary ones, they are not added to them. They are used only
    // when the caller asks for preview files and the project gave the entry such a list; a list
    // given as empty is answered as empty.
    ns::AddToObject(range, u8"PixelFormats",
                    Formats(usePreviewFiles && entry.hasPreviewFormats ? entry.previewPixelFormats : entry.pixelFormats));
    ns::AppendToArray(value, Pair(Ticks(entry.span.start), range));
  }
  return value;
}

ns::Variant Segments(const SourceModel& source, std::int64_t start, std::int64_t end, const nuvmediatypes::PixelFormat& format) {
  const ns::Variant value = ns::MakeArray();
  for (const auto& segment : source.segments) {
    // Touching is not overlapping: for a request of 100 to 200, segments of 0 to 100 and 200 to
    // 300 are left out, while 199 to 300 is taken. A segment that is taken is reported with its
    // full span, not cut to the range.
    if (segment.span.end <= start || segment.span.start >= end) continue;
    // A segment that lists no formats fits every request; one with a list is skipped unless the
    // requested format is in it.
    if (!segment.pixelFormats.empty() &&
        std::find(segment.pixelFormats.begin(), segment.pixelFormats.end(), format) == segment.pixelFormats.end())
      continue;
    const ns::Variant object = ns::MakeObject();
    ns::AddToObject(object, u8"ClipID", ns::MakeUInt(segment.clipID));
    ns::AddToObject(object, u8"StartTime", Ticks(segment.span.start));
    ns::AddToObject(object, u8"EndTime", Ticks(segment.span.end));
    ns::AddToObject(object, u8"SegmentOffset", Ticks(segment.segmentOffset));
    ns::AddToObject(object, u8"ClipStartTime", Ticks(segment.clip.start));
    ns::AddToObject(object, u8"ClipEndTime", Ticks(segment.clip.end));
    ns::AddToObject(object, u8"ClipPath", ns::MakeText(std::string_view(segment.clipPath)));
    ns::AddToObject(object, u8"MediaStartTime", Ticks(segment.media.start));
    ns::AddToObject(object, u8"MediaEndTime", Ticks(segment.media.end));
    ns::AppendToArray(value, Pair(Ticks(segment.span.start), object));
  }
  return value;
}

}  // namespace

NamedRequestResult AnswerNamedRequest(const ProjectModel& project, const SourceModel& source, const ns::Variant& request) {
  const std::string name = wire::NamedRequestName(request);
  if (name.empty()) return Failure(kConnectionStatus_BadInput, "a named request needs a \"method\" text");
  // Asked before the application check, so a misspelt name is reported as unknown whichever
  // application the project belongs to. The views point at string literals, which outlive the
  // static set.
  static const std::set<std::string_view> kKnown = {kMaximumRenderQuality, kCaptions, kStillRanges, kTimeline, kSegments};
  if (!kKnown.count(name)) return Failure(kConnectionStatus_Unsupported, "unknown request \"" + name + "\"");
  if (project.application != "Splica") return Failure(kConnectionStatus_Unsupported, project.application + " servers answer no request \"" + name + "\"");
  // Covers the reading of the arguments: a boost::bad_any_cast from a value of another kind
  // becomes BadInput below instead of reaching the caller.
  try {
    const ns::VariantArray& params = ns::GetArrayInObject(request, u8"params");
    if (params.size() < 2) return Failure(kConnectionStatus_BadInput, name + ": needs the project file and the source identifier");
    // The text must equal the model's path exactly; another spelling of the same file is answered
    // with NotFound.
    if (TextOf(params[0]) != project.path) return Failure(kConnectionStatus_NotFound, name + ": the file is not this source's project");
    // Text that is no GUID and a GUID of another source get the same answer.
    const auto id = nuvcore::utility::Guid::Parse(std::string_view(TextOf(params[1])));
    if (!id || *id != source.id) return Failure(kConnectionStatus_NotFound, name + ": the identifier is not this source's");
    if (name == kMaximumRenderQuality) return {0, {}, Reply(ns::MakeBool(source.maximumRenderQuality))};
    if (name == kCaptions) return {0, {}, Reply(ns::MakeText(std::string_view(source.captions)))};
    if (name == kStillRanges) return {0, {}, Reply(StillRanges(source))};
    if (name == kTimeline) {
      // Only this request and the segments request take more than two parameters, so each checks
      // its own count before it indexes further.
      if (params.size() < 3) return Failure(kConnectionStatus_BadInput, name + ": needs the use-preview-files flag");
      return {0, {}, Reply(Timeline(source, ns::GetBool(params[2])))};
    }
    // Only kSegments is left here, since kKnown let five names in and the other four have
    // returned. A name added to kKnown without a branch would be answered as a segments request.
    if (params.size() < 6) return Failure(kConnectionStatus_BadInput, name + ": needs start, end, pixel format and flag");
    const auto fields = ns::GetPixelFormat(params[4]);
    return {0, {}, Reply(Segments(source, ns::GetTicks(params[2]), ns::GetTicks(params[3]), {fields.fourcc, fields.properties}))};
  } catch (const boost::bad_any_cast&) {
    return Failure(kConnectionStatus_BadInput, name + ": an argument of the wrong kind");
  }
}

}  // namespace veyra::renderserver
