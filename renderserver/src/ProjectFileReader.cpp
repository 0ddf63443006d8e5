/*
 * Turns the bytes of a link project into a ProjectModel, or into a status and an error, with any
 * warnings. ReadProjectFile loads the file, chooses between Final Cut Pro XML and JSON by content,
 * and holds the result against the extension. On the JSON path the raw text is screened, then
 * parsed, then read member by member. Each reader gets the path of its value as `where`, extends
 * it for what lies below and throws ModelError at the first bad value; ParseProjectJSON turns the
 * throw into a failed result without a model.
 */
#include "renderserver/ProjectFileReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>

#include "ContentHash.h"
#include "Ketl/ImportableFileTypeUtils.h"
#include "ModelValues.h"
#include "ProjectMembers.h"
#include "linkwire/ConnectionStatus.h"
#include "linkwire/ValidUTF8.h"
#include "nuvcore/utility/NearestNames.h"
#include "renderserver/Applications.h"
#include "renderserver/FcpXmlReader.h"
#include "renderserver/Limits.h"

namespace veyra::renderserver {

using nlohmann::json;
using nuvmediatypes::RatioTime;

namespace {

// The 64th open bracket is accepted, the 65th refused. The bound also limits later recursion:
// json::dump(), which ReadSource calls on a whole source, goes one call deeper for each level.
constexpr int kMaxNesting = 64;

// Null means that the key is absent. A key given as null yields a pointer to a null value, which
// is how ReadSource can tell "audio": null from an object. On a value that is not an object,
// find() gives end(), so readers test is_object() first where it matters. The pointer leads into
// `object` and lasts no longer than it does.
const json* Member(const json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// Runs before the sources are read, so that DefaultKind finds an entry for the name.
void CheckKnownApplication(const std::string& application, const std::string& where) {
  if (!FindApplication(application))
    ThrowModelError(where, "unknown application \"" + application + "\" (expected " + ApplicationNamesText() + ")");
}

// Rejects nesting deeper than kMaxNesting before the parser sees the text.
// The encoding a byte order mark at the start of `text` names, when it is not UTF-8
// (whose mark the parser skips); empty otherwise.
std::string ForeignByteOrderMark(std::string_view text) {
  using namespace std::string_view_literals;
  // The sv suffix keeps the NUL bytes. As a plain C string this mark would be empty, and every
  // text would seem to start with it.
  if (text.starts_with("\x00\x00\xFE\xFF"sv)) return "UTF-32 (big-endian, starting with 00 00 FE FF)";
  // Must come before the UTF-16 test: FF FE 00 00 also begins with FF FE, so the other order would
  // report UTF-32 text as UTF-16.
  if (text.starts_with("\xFF\xFE\x00\x00"sv)) return "UTF-32 (little-endian, starting with FF FE 00 00)";
  if (text.starts_with("\xFE\xFF"sv)) return "UTF-16 (big-endian, starting with FE FF)";
  if (text.starts_with("\xFF\xFE"sv)) return "UTF-16 (little-endian, starting with FF FE)";
  return {};
}

// Counts open brackets in one pass without recursion; [[{}]] reaches 3. It does not match kinds or
// look for missing ends, which is left to the parser: "[}" merely returns to 0. Single bytes are
// enough, because in UTF-8 the bytes of a longer character are all 0x80 or above and cannot pass
// for a quote or a bracket.
void CheckNesting(std::string_view text, const std::string& path) {
  int depth = 0;
  bool inString = false, escaped = false;
  for (const char c : text) {
    if (inString) {
      // A backslash shields the next character: in "a\"[" the inner quote does not end the string,
      // so the bracket is not counted. After two backslashes the second is the shielded one, and a
      // quote that follows does end the string.
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') inString = true;
    else if (c == '{' || c == '[') {
      if (++depth > kMaxNesting) ThrowModelError(path, "nesting deeper than " + std::to_string(kMaxNesting) + " levels");
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
}

// Passes each element to `read` with its own path, such as ".timeline[2]", and keeps the array's
// order. The first bad element ends the whole read by its throw. An empty array gives an empty
// list, so callers that need an entry check for one.
template <class T, class Read>
std::vector<T> ReadList(const json& value, const std::string& where, Read read) {
  if (!value.is_array()) ThrowModelError(where, "expected an array");
  // Comes before reserve(), so the length of the input cannot ask for more room than the limit
  // allows.
  if (value.size() > kMaxListEntries) ThrowModelError(where, "more than " + std::to_string(kMaxListEntries) + " entries");
  std::vector<T> list;
  list.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) list.push_back(read(value[i], where + "[" + std::to_string(i) + "]"));
  return list;
}

std::vector<nuvmediatypes::PixelFormat> ReadFormats(const json& value, const std::string& where) {
  return ReadList<nuvmediatypes::PixelFormat>(value, where, ReadPixelFormat);
}

// Both ends become ticks before they are compared, so the order is judged on the values the model
// keeps. Equal ends pass as an empty span: 2 to 2 is accepted, 3 to 2 throws. The two names are
// appended to `where`, which serves members (".start") and array elements ("[0]") alike.
TickSpan ReadSpan(const json& start, const json& end, const std::string& where, const std::string& startName,
                  const std::string& endName) {
  TickSpan span{ToTicks(ReadTime(start, where + startName)), ToTicks(ReadTime(end, where + endName))};
  if (span.end < span.start) ThrowModelError(where, "ends before it starts");
  return span;
}

// The two keys count only as a pair. If either is missing, a required span throws and an optional
// one comes back as a default TickSpan.
TickSpan ReadSpanMembers(const json& object, const std::string& where, const char* startKey, const char* endKey,
                         bool required) {
  const json* start = Member(object, startKey);
  const json* end = Member(object, endKey);
  if (!start || !end) {
    if (required) ThrowModelError(where, std::string("needs \"") + startKey + "\" and \"" + endKey + "\"");
    return {};
  }
  return ReadSpan(*start, *end, where, std::string(".") + startKey, std::string(".") + endKey);
}

// Members left out keep the values AudioModel starts with, so {} is a valid audio description.
AudioModel ReadAudio(const json& value, const std::string& where) {
  if (!value.is_object()) ThrowModelError(where, "expected an object");
  AudioModel audio;
  if (const json* rate = Member(value, "sampleRate")) audio.sampleRate = ReadInteger(*rate, where + ".sampleRate", 1, kMaxSampleRate);
  if (const json* channels = Member(value, "channels")) {
    audio.channels = ReadList<std::uint32_t>(*channels, where + ".channels", [](const json& v, const std::string& at) {
      return static_cast<std::uint32_t>(ReadInteger(v, at, 0, 0xFFFFFFFFLL));
    });
    // ReadList lets [] through, so the lower bound is tested here. Leaving "channels" out is
    // different: it keeps the default.
    if (audio.channels.empty() || audio.channels.size() > kMaxAudioChannels)
      ThrowModelError(where + ".channels", "needs 1 to " + std::to_string(kMaxAudioChannels) + " channels");
  }
  if (const json* tones = Member(value, "tones"))
    audio.tones = ReadList<double>(*tones, where + ".tones", [](const json& v, const std::string& at) { return ReadNumber(v, at, 0.0, 1e6); });
  if (const json* amplitude = Member(value, "amplitude")) audio.amplitude = ReadNumber(*amplitude, where + ".amplitude", 0.0, 1.0);
  return audio;
}

TimelineEntryModel ReadTimelineEntry(const json& value, const std::string& where) {
  if (!value.is_object()) ThrowModelError(where, "expected an object");
  TimelineEntryModel entry;
  entry.span = ReadSpanMembers(value, where, "start", "end", true);
  if (const json* formats = Member(value, "pixelFormats")) entry.pixelFormats = ReadFormats(*formats, where + ".pixelFormats");
  if (const json* preview = Member(value, "previewPixelFormats")) {
    entry.previewPixelFormats = ReadFormats(*preview, where + ".previewPixelFormats");
    // Set even for an empty list, so that Timeline() in NamedRequests.cpp can tell "no preview
    // formats" from "not given", where it falls back to pixelFormats.
    entry.hasPreviewFormats = true;
  }
  return entry;
}

SegmentModel ReadSegment(const json& value, const std::string& where) {
  if (!value.is_object()) ThrowModelError(where, "expected an object");
  SegmentModel segment;
  if (const json* id = Member(value, "clipID")) segment.clipID = static_cast<std::uint32_t>(ReadInteger(*id, where + ".clipID", 0, 0xFFFFFFFFLL));
  segment.span = ReadSpanMembers(value, where, "start", "end", true);
  if (const json* offset = Member(value, "segmentOffset")) segment.segmentOffset = ToTicks(ReadTime(*offset, where + ".segmentOffset"));
  segment.clip = ReadSpanMembers(value, where, "clipStart", "clipEnd", false);
  // Without "clipStart" the clip is the segment's own span: a segment of 10 to 20 gets a clip of
  // 10 to 20. It follows the read above because it replaces the result of that read.
  if (!Member(value, "clipStart")) segment.clip = segment.span;
  if (const json* path = Member(value, "clipPath")) segment.clipPath = ReadString(*path, where + ".clipPath");
  segment.media = ReadSpanMembers(value, where, "mediaStart", "mediaEnd", false);
  // Leaving the list out or empty makes the segment fit every requested format, since Segments()
  // filters by a non-empty list only.
  if (const json* formats = Member(value, "pixelFormats")) segment.pixelFormats = ReadFormats(*formats, where + ".pixelFormats");
  return segment;
}

std::string DefaultKind(const std::string& application) {
  const Application* known = FindApplication(application);
  return known ? std::string(known->itemKind) : std::string();
}

// The order of the steps matters where a default comes from an earlier member: nativeFieldType
// from fieldType, workOut and tickCount from duration. Only "id" and "duration" are required.
// `application` supplies the default kind and is part of contentState.
SourceModel ReadSource(const json& value, const std::string& where, const std::string& application) {
  if (!value.is_object()) ThrowModelError(where, "expected an object");
  SourceModel s;
  const json* id = Member(value, "id");
  if (!id) ThrowModelError(where, "needs an \"id\"");
  s.id = ReadGuid(*id, where + ".id");
  s.name = "Untitled";
  if (const json* name = Member(value, "name")) s.name = ReadString(*name, where + ".name");
  s.kind = DefaultKind(application);
  if (const json* kind = Member(value, "kind")) s.kind = ReadString(*kind, where + ".kind");
  const json* duration = Member(value, "duration");
  if (!duration) ThrowModelError(where, "needs a \"duration\"");
  s.duration = ReadTime(*duration, where + ".duration");
  if (s.duration <= RatioTime(0)) ThrowModelError(where + ".duration", "must be more than 0");
  if (const json* rate = Member(value, "frameRate")) s.frameRate = ReadRate(*rate, where + ".frameRate", kMaxFrameRate);
  if (const json* frame = Member(value, "frame")) {
    if (!frame->is_object()) ThrowModelError(where + ".frame", "expected {\"x\", \"y\", \"width\", \"height\"}");
    const std::string at = where + ".frame";
    if (const json* x = Member(*frame, "x")) s.x = static_cast<std::int32_t>(ReadInteger(*x, at + ".x", -kMaxFrameDimension, kMaxFrameDimension));
    if (const json* y = Member(*frame, "y")) s.y = static_cast<std::int32_t>(ReadInteger(*y, at + ".y", -kMaxFrameDimension, kMaxFrameDimension));
    if (const json* w = Member(*frame, "width")) s.width = static_cast<std::int32_t>(ReadInteger(*w, at + ".width", 1, kMaxFrameDimension));
    if (const json* h = Member(*frame, "height")) s.height = static_cast<std::int32_t>(ReadInteger(*h, at + ".height", 1, kMaxFrameDimension));
  }
  if (const json* par = Member(value, "pixelAspectRatio")) s.pixelAspectRatio = ReadAspectRatio(*par, where + ".pixelAspectRatio");
  if (const json* field = Member(value, "fieldType")) s.fieldType = static_cast<std::int32_t>(ReadInteger(*field, where + ".fieldType", 0, 4));
  // Set first and then overwritten if the member is there, so "fieldType" alone settles both
  // fields.
  s.nativeFieldType = s.fieldType;
  if (const json* field = Member(value, "nativeFieldType"))
    s.nativeFieldType = static_cast<std::int32_t>(ReadInteger(*field, where + ".nativeFieldType", 0, 4));
  if (const json* drop = Member(value, "dropFrame")) s.dropFrame = ReadBool(*drop, where + ".dropFrame");
  if (const json* start = Member(value, "start")) s.start = ReadTime(*start, where + ".start");
  // The work area ends with the source unless "workOut" says otherwise. With a duration of 10 and
  // only "workIn": 12, workOut stays 10 and the check below refuses the source; equal ends pass.
  s.workOut = s.duration;
  if (const json* in = Member(value, "workIn")) s.workIn = ReadTime(*in, where + ".workIn");
  if (const json* out = Member(value, "workOut")) s.workOut = ReadTime(*out, where + ".workOut");
  if (s.workOut < s.workIn) ThrowModelError(where + ".workOut", "is before workIn");
  s.tickCount = s.duration;
  if (const json* ticks = Member(value, "tickCount")) s.tickCount = ReadTime(*ticks, where + ".tickCount");
  if (const json* formats = Member(value, "pixelFormats")) {
    s.pixelFormats = ReadFormats(*formats, where + ".pixelFormats");
    // A source may leave the list out and keep the model's default, but may not state that it has
    // no format.
    if (s.pixelFormats.empty()) ThrowModelError(where + ".pixelFormats", "needs at least one format");
  }
  if (const json* audio = Member(value, "audio")) {
    // null means no audio, the same as leaving the member out, while {} gives audio with default
    // values.
    if (!audio->is_null()) {
      s.audio = ReadAudio(*audio, where + ".audio");
      s.hasAudio = true;
    }
  }
  if (const json* matte = Member(value, "alphaMatte")) {
    if (!matte->is_array() || matte->size() != 3) ThrowModelError(where + ".alphaMatte", "expected [red, green, blue]");
    for (std::size_t c = 0; c < 3; ++c)
      s.alphaMatte[c] = static_cast<float>(ReadNumber((*matte)[c], where + ".alphaMatte[" + std::to_string(c) + "]", 0.0, 1.0));
  }
  if (const json* xmp = Member(value, "xmp")) {
    s.xmp = ReadString(*xmp, where + ".xmp");
    // Keeps an empty "xmp" text apart from no "xmp" at all.
    s.hasXMP = true;
  }
  if (const json* captions = Member(value, "captions")) s.captions = ReadString(*captions, where + ".captions");
  if (const json* quality = Member(value, "maximumRenderQuality")) s.maximumRenderQuality = ReadBool(*quality, where + ".maximumRenderQuality");
  if (const json* ranges = Member(value, "stillRanges")) {
    s.stillRanges = ReadList<TickSpan>(*ranges, where + ".stillRanges", [](const json& v, const std::string& at) {
      if (!v.is_array() || v.size() != 2) ThrowModelError(at, "expected [start, end]");
      const TickSpan span = ReadSpan(v[0], v[1], at, "[0]", "[1]");
      // ReadSpan accepts equal ends, but a still range must last at least one tick. Ends less than
      // a tick apart can round to the same tick and are then refused too.
      if (span.end == span.start) ThrowModelError(at, "an empty range");
      return span;
    });
    // Once the ranges are sorted by start, comparing neighbours is enough, because none is empty
    // and any overlap shows between two neighbours. 0 to 10 and 10 to 20 touch and pass; 0 to 10
    // and 9 to 20 are refused. StillRanges() in NamedRequests.cpp answers in this order.
    std::sort(s.stillRanges.begin(), s.stillRanges.end(), [](const TickSpan& a, const TickSpan& b) { return a.start < b.start; });
    for (std::size_t i = 1; i < s.stillRanges.size(); ++i)
      if (s.stillRanges[i].start < s.stillRanges[i - 1].end) ThrowModelError(where + ".stillRanges", "ranges overlap");
  }
  if (const json* timeline = Member(value, "timeline"))
    s.timeline = ReadList<TimelineEntryModel>(*timeline, where + ".timeline", ReadTimelineEntry);
  if (const json* segments = Member(value, "segments"))
    s.segments = ReadList<SegmentModel>(*segments, where + ".segments", ReadSegment);
  if (const json* links = Member(value, "links"))
    s.links = ReadList<nuvcore::utility::Guid>(*links, where + ".links", ReadGuid);
  // Identifies the state of the source by its whole JSON value, including members that no reader
  // takes. dump() writes the parsed value with sorted keys and without the file's spacing, so new
  // indentation or another key order keeps the GUID, while a changed value alters the hashed text.
  s.contentState = HashToGuid(application + "\n" + value.dump());
  return s;
}

// Flattens the object into one pair per fault: an operation with an array of two gives two pairs,
// in the array's order. A misspelt operation name ends the read, since its faults could not be
// attached to anything.
std::vector<std::pair<Operation, Fault>> ReadFaults(const json& value, const std::string& where) {
  if (!value.is_object()) ThrowModelError(where, "expected an object keyed by operation name");
  std::vector<std::pair<Operation, Fault>> faults;
  for (const auto& [name, entries] : value.items()) {
    const auto operation = OperationFromName(name);
    if (!operation) {
      std::vector<std::string> names;
      // The names are gathered only for the suggestion in the error. The loop relies on the
      // Operation values running from 0 to kOperationCount - 1.
      for (std::size_t i = 0; i < kOperationCount; ++i) names.emplace_back(OperationName(static_cast<Operation>(i)));
      const std::string guess = nuvcore::utility::DidYouMean(nuvcore::utility::NearestNames(name, names));
      ThrowModelError(where, "unknown operation \"" + name + "\"" + (guess.empty() ? "" : "; " + guess));
    }
    const std::string at = where + "." + name;
    // A single fault may be written without brackets; it is wrapped into a list of one, so the
    // loop below handles both forms.
    const json list = entries.is_array() ? entries : json::array({entries});
    if (list.size() > kMaxListEntries) ThrowModelError(at, "too many faults");
    for (const auto& entry : list) {
      if (!entry.is_object()) ThrowModelError(at, "expected {\"status\"}, {\"empty\": true} or {\"delayMs\"}");
      Fault fault;
      if (const json* status = Member(entry, "status")) {
        fault.status = static_cast<ConnectionStatus>(ReadInteger(*status, at + ".status", INT32_MIN, INT32_MAX));
        // 0 is the success status, so a fault carrying it would report no failure.
        if (fault.status == kConnectionStatus_Success) ThrowModelError(at + ".status", "a fault status must not be 0");
      }
      // "empty": false is accepted and leaves the action as it was.
      if (const json* empty = Member(entry, "empty"); empty && ReadBool(*empty, at + ".empty")) fault.action = Fault::Action::kEmpty;
      if (const json* delay = Member(entry, "delayMs")) {
        // Read after "empty", so the delay decides the action when an entry gives both. The limit
        // of 60000 ms is one minute.
        fault.action = Fault::Action::kLate;
        fault.delayMilliseconds = static_cast<std::int32_t>(ReadInteger(*delay, at + ".delayMs", 0, 60000));
      }
      if (const json* skip = Member(entry, "skip")) fault.skip = static_cast<std::uint32_t>(ReadInteger(*skip, at + ".skip", 0, INT32_MAX));
      if (const json* times = Member(entry, "times")) fault.times = static_cast<std::int32_t>(ReadInteger(*times, at + ".times", -1, INT32_MAX));
      if (const json* request = Member(entry, "request")) fault.requestName = ReadString(*request, at + ".request");
      faults.emplace_back(*operation, fault);
    }
  }
  return faults;
}

// The null model is what marks a failure; CheckContentMatchesExtension tests for it.
ProjectReadResult Failure(std::int32_t status, std::string error, std::vector<std::string> warnings = {}) {
  return {nullptr, status, std::move(error), std::move(warnings)};
}

// The extension and the content must agree: a reader that stops at the extension (the
// plug-in, the matching server) would otherwise refuse the file without a reason.
ProjectReadResult CheckContentMatchesExtension(ProjectReadResult read, const std::string& path) {
  // A failed read keeps its own error, which says more than a mismatch would.
  if (!read.model) return read;
  const std::string extension = LowerExtension(path);
  const ProjectFileKind* expected = FindProjectFileKind(extension);
  // An extension without a known kind sets no expectation, so the content alone decides.
  if (!expected) return read;
  const bool xmeml = read.model->format == "xmeml";
  // Accepts XML under an XML extension on the format alone, and JSON only if its application is
  // the one the extension stands for. A well-formed project of one application under another's
  // extension is refused here.
  if (xmeml == expected->finalCutXml && (xmeml || read.model->application == expected->application)) return read;
  const std::string found = xmeml ? "Final Cut Pro XML" : "a " + read.model->application + " project";
  return Failure(kConnectionStatus_Unsupported,
                 path + ": " + found + ", not " + std::string(expected->description) + " (as its extension " + extension + " says)");
}

}  // namespace

// The checks on the raw text run in a needed order: the byte order mark comes first because UTF-16
// text is full of NUL bytes and would otherwise be refused for those. `path` labels the errors and
// goes into the model; nothing is opened here. ModelError and the JSON library's exceptions become
// BadInput, while others, such as std::bad_alloc, reach the caller.
ProjectReadResult ParseProjectJSON(std::string_view text, const std::string& path) {
  // Lives outside the try, so that both handlers can still pass on the warnings collected before
  // the throw.
  std::vector<std::string> warnings;
  try {
    if (const std::string encoding = ForeignByteOrderMark(text); !encoding.empty())
      ThrowModelError(path, "not valid JSON: the file is " + encoding + "; a link project file is UTF-8");
    CheckNesting(text, path);
    // The parser takes a NUL byte for the end of the text: what follows it would be lost.
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos)
      ThrowModelError(path, "not valid JSON: a NUL byte at byte " + std::to_string(nul));
    json document;
    try {
      document = json::parse(text.begin(), text.end());
    } catch (const json::parse_error& error) {
      // The parser's text quotes the bytes it stopped at, which need not be UTF-8.
      ThrowModelError(path, "not valid JSON: " + wire::MakeValidUTF8(error.what()));
    }
    if (!document.is_object()) ThrowModelError(path, "the top level must be an object");
    // Before the members are read, so that a refusal (a "duration" given as "Duration")
    // still names the member that was not taken.
    warnings = UnknownMembers(document, path);
    auto model = std::make_shared<ProjectModel>();
    model->format = "json";
    model->path = path;
    const json* application = Member(document, "application");
    if (!application) ThrowModelError(path, "needs an \"application\"");
    model->application = ReadString(*application, path + ": application");
    CheckKnownApplication(model->application, path + ": application");
    // A check only: the version may be left out, 1 passes, another value throws, and nothing is
    // stored.
    if (const json* version = Member(document, "version")) ReadInteger(*version, path + ": version", 1, 1);
    const json* sources = Member(document, "sources");
    // An empty array passes and gives a model without sources.
    if (!sources || !sources->is_array()) ThrowModelError(path, "needs a \"sources\" array");
    if (sources->size() > kMaxSources) ThrowModelError(path + ": sources", "more than " + std::to_string(kMaxSources) + " sources");
    std::set<nuvcore::utility::Guid, std::less<>> ids;
    for (std::size_t i = 0; i < sources->size(); ++i) {
      const std::string where = path + ": sources[" + std::to_string(i) + "]";
      SourceModel source = ReadSource((*sources)[i], where, model->application);
      // The parsed GUIDs are compared, so two texts that parse to the same identifier count as
      // duplicates. AnswerNamedRequest accepts a source by this identifier, so it has to be unique
      // within a project.
      if (!ids.insert(source.id).second) ThrowModelError(where + ".id", "duplicate id " + source.id.AsStdString());
      model->sources.push_back(std::move(source));
    }
    if (const json* faults = Member(document, "faults")) model->faults = ReadFaults(*faults, path + ": faults");
    return {model, kConnectionStatus_Success, {}, std::move(warnings)};
  } catch (const ModelError& error) {
    return Failure(kConnectionStatus_BadInput, error.what(), std::move(warnings));
  } catch (const json::exception& error) {
    // These exceptions know nothing of the member paths, so the file's path is put in front.
    return Failure(kConnectionStatus_BadInput, path + ": " + wire::MakeValidUTF8(error.what()), std::move(warnings));
  }
}

ProjectReadResult ReadProjectFile(const std::string& path) {
  // The stream gives no reason for a failed open, so errno is read afterwards. Clearing it first
  // keeps an older error from being shown as the cause; if it is still 0, the reason is left off.
  errno = 0;
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    const int error = errno;
    return Failure(kConnectionStatus_NotFound, path + ": cannot be opened" + (error ? ": " + std::string(std::strerror(error)) : ""));
  }
  file.seekg(0, std::ios::end);
  const std::streamoff size = file.tellg();
  // tellg() gives -1 when the position cannot be told, as for a pipe.
  if (size < 0) return Failure(kConnectionStatus_NotFound, path + ": cannot be read");
  // Tested before the buffer of that size is allocated.
  if (static_cast<std::uint64_t>(size) > kMaxProjectFileBytes)
    return Failure(kConnectionStatus_BadInput, path + ": larger than " + std::to_string(kMaxProjectFileBytes) + " bytes");
  file.seekg(0, std::ios::beg);
  std::string text(static_cast<std::size_t>(size), '\0');
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (file.bad()) return Failure(kConnectionStatus_NotFound, path + ": cannot be read");
  // A file that shrank after it was measured ends the read early without setting badbit. Cutting
  // the text to the bytes received removes the NUL filling, which ParseProjectJSON would otherwise
  // refuse.
  text.resize(static_cast<std::size_t>(file.gcount()));
  // The plug-in's own test, so that both take the same file for Final Cut Pro XML.
  const bool xmeml = Ketl::ImportableFileTypeUtils::IsFCPDocument(text);
  // The extension does not choose the parser; it is compared with the outcome afterwards, so a
  // misnamed file gets an error that says what it really holds.
  return CheckContentMatchesExtension(xmeml ? ParseFcpXml(text, path) : ParseProjectJSON(text, path), path);
}

}  // namespace veyra::renderserver
