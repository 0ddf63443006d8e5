#include "renderserver/FcpXmlReader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <pugixml.hpp>
#include <set>
#include <sstream>

#include "ContentHash.h"
#include "FileUrl.h"
#include "ModelValues.h"
#include "VisibleSpans.h"
#include "XmlEncoding.h"
#include "linkwire/ConnectionStatus.h"
#include "linkwire/ValidUTF8.h"
#include "renderserver/Applications.h"
#include "renderserver/Limits.h"

namespace veyra::renderserver {

using nuvmediatypes::RatioTime;

namespace {

constexpr std::int64_t kMaxFrames = kMaxSeconds * kMaxFrameRate;

// What the reader read otherwise than the file wrote it (a rounded number) or left out
// (a clip item it could not read), one sentence each: the import goes on, and the user
// is told why with the project's warnings.
using Warnings = std::vector<std::string>;

// Blanks, tabs and line breaks around an element's text: exporters indent values on
// lines of their own.
std::string_view Trim(std::string_view text) {
  // For "\n  24 " the first kept character is at 3 and the last at 4, so two characters are
  // returned. Text made only of blanks has no such position and must leave early, before npos
  // enters the arithmetic.
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The child's text, trimmed. pugixml does not check that text is UTF-8; the model holds
// only UTF-8, as a JSON project's model does, so each ill-formed sequence becomes U+FFFD.
std::string Text(const pugi::xml_node& node, const char* child) {
  // A missing child gives an empty string, since pugixml answers queries on a null node with empty
  // values.
  return wire::MakeValidUTF8(std::string(Trim(node.child(child).text().as_string())));
}

// Flags and keywords compare without regard to case ("TRUE", "true", "True").
bool SameWord(std::string_view text, std::string_view word) {
  // The sizes are compared first because std::equal reads as many characters of word as text has.
  // The casts matter too: tolower is undefined for negative char values.
  return text.size() == word.size() && std::equal(text.begin(), text.end(), word.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

// A flag as exporters and people write it, in any case: TRUE, yes, on, 1 or FALSE, no,
// off, 0. Empty for any other text.
std::optional<bool> FlagValue(const std::string& text) {
  for (const char* word : {"true", "yes", "on", "1"})
    if (SameWord(text, word)) return true;
  for (const char* word : {"false", "no", "off", "0"})
    if (SameWord(text, word)) return false;
  return std::nullopt;
}

// The flag of the element `child`: `absent` without it (or without text), and with a
// warning on a value that is no flag.
bool Flag(const pugi::xml_node& node, const char* child, bool absent, const std::string& where, Warnings& warnings) {
  const std::string text = Text(node, child);
  if (text.empty()) return absent;
  if (const std::optional<bool> value = FlagValue(text)) return *value;
  warnings.push_back(wire::MakeValidUTF8(where + "/" + child + ": \"" + text + "\" is not TRUE or FALSE; it is read as " +
                                         (absent ? "TRUE" : "FALSE")));
  return absent;
}

// An item or track without <enabled>, or with any other value than a false flag
// (FALSE, no, off, 0), shows.
bool IsEnabled(const pugi::xml_node& node) { return FlagValue(Text(node, "enabled")).value_or(true); }

// A whole number as exporters write it: "1055", or "1055.0" with a fraction of zero.
// A real fraction is rounded down, with a trace line; text that is no number throws.
std::int64_t Number(const pugi::xml_node& node, const std::string& where, std::int64_t minimum, std::int64_t maximum,
                    std::int64_t absent, Warnings& warnings) {
  if (!node) return absent;
  const std::string_view text = Trim(node.text().as_string());
  const std::string_view digits = text.starts_with('+') ? text.substr(1) : text;
  const char* begin = digits.data();
  const char* end = digits.data() + digits.size();
  std::int64_t value = 0;
  if (const auto [stop, error] = std::from_chars(begin, end, value); error != std::errc() || stop != end || begin == end) {
    double decimal = 0;
    const auto [decimalStop, decimalError] = std::from_chars(begin, end, decimal);
    if (decimalError != std::errc() || decimalStop != end || begin == end || !std::isfinite(decimal))
      ThrowModelError(where, "\"" + wire::MakeValidUTF8(std::string(text)) + "\" is not a number");
    const double whole = std::floor(decimal);
    if (whole < double(minimum) || whole > double(maximum))
      ThrowModelError(where, std::string(text) + " is outside " + std::to_string(minimum) + " to " + std::to_string(maximum));
    value = static_cast<std::int64_t>(whole);
    if (whole != decimal)
      warnings.push_back(wire::MakeValidUTF8(where + ": " + std::string(text) + " is read as " + std::to_string(value)));
  }
  if (value < minimum || value > maximum)
    ThrowModelError(where, std::to_string(value) + " is outside " + std::to_string(minimum) + " to " + std::to_string(maximum));
  return value;
}

// The frame rate of a <rate> element: timebase, made NTSC (x 1000/1001) when flagged.
RatioTime ReadRate(const pugi::xml_node& rate, const std::string& where, Warnings& warnings) {
  if (!rate) ThrowModelError(where, "needs a <rate> with a <timebase>");
  const std::int64_t timebase = Number(rate.child("timebase"), where + "/timebase", 1, kMaxFrameRate, 0, warnings);
  if (timebase == 0) ThrowModelError(where, "needs a <timebase>");
  return Flag(rate, "ntsc", false, where, warnings) ? RatioTime(timebase * 1000, 1001) : RatioTime(timebase);
}

std::int64_t FramesToTicks(const RatioTime& frames, const RatioTime& rate) { return ToTicks(frames / rate); }

bool InsideSequence(pugi::xml_node node) {
  for (node = node.parent(); node; node = node.parent())
    if (std::string_view(node.name()) == "sequence") return true;
  return false;
}

bool HasElementChild(const pugi::xml_node& node) {
  return static_cast<bool>(node.find_child([](const pugi::xml_node& child) { return child.type() == pugi::node_element; }));
}

std::vector<std::uint32_t> ChannelLabels(std::int64_t count) {
  if (count == 1) return {0};
  if (count == 2) return {100, 101};
  if (count == 6) return {100, 101, 102, 103, 104, 105};
  // Other counts get the label 0 for each channel, so 4 gives {0, 0, 0, 0}.
  return std::vector<std::uint32_t>(static_cast<std::size_t>(count), 0);
}

// Raw output adds no indentation. The default parse options also drop comments and whitespace-only
// text between elements, so reindenting those gaps does not change the hash made from this text.
std::string NodeText(const pugi::xml_node& node) {
  std::ostringstream out;
  node.print(out, "", pugi::format_raw);
  return out.str();
}

// The first full <file id="X"> of the document for each id: a <file id="X"/> with
// nothing in it refers to it, wherever it stands.
using FileDefinitions = std::map<std::string, pugi::xml_node, std::less<>>;

FileDefinitions ReadFileDefinitions(const pugi::xml_node& root) {
  FileDefinitions files;
  for (const pugi::xpath_node& found : root.select_nodes("//file[@id]"))
    if (HasElementChild(found.node())) files.emplace(found.node().attribute("id").as_string(), found.node());
  return files;
}

// The media file of a clip item as a path; empty for a nested sequence, an item
// without a file or a reference to a file that the document does not define.
std::string MediaPath(const pugi::xml_node& item, const FileDefinitions& files, const std::string& where,
                      Warnings& warnings) {
  if (item.child("sequence")) return {};
  pugi::xml_node file = item.child("file");
  if (!file) return {};
  if (!HasElementChild(file)) {
    const auto found = files.find(std::string_view(file.attribute("id").as_string()));
    if (found == files.end()) {
      warnings.push_back(wire::MakeValidUTF8(where + "/file: the file \"" + file.attribute("id").as_string() +
                                             "\" is defined nowhere in the document; the clip item has no media file"));
      return {};
    }
    file = found->second;
  }
  return wire::MakeValidUTF8(PathFromFileUrl(Trim(file.child("pathurl").text().as_string())));
}

// A time remap that plays forward at 100 % changes nothing.
bool IsPlainSpeed(const pugi::xml_node& effect) {
  bool plain = false;
  for (const pugi::xml_node& parameter : effect.children("parameter")) {
    const std::string id = Text(parameter, "parameterid");
    const std::string value = Text(parameter, "value");
    double speed = 0;
    const auto [stop, error] = std::from_chars(value.data(), value.data() + value.size(), speed);
    if (SameWord(id, "speed")) plain = error == std::errc() && stop == value.data() + value.size() && speed == 100.0;
    if (SameWord(id, "reverse") && FlagValue(value).value_or(false)) return false;
  }
  return plain;
}

std::vector<std::string> FilterNames(const pugi::xml_node& item) {
  std::vector<std::string> names;
  for (const pugi::xml_node& filter : item.children("filter")) {
    if (!IsEnabled(filter)) continue;
    const pugi::xml_node effect = filter.child("effect");
    const std::string id = Text(effect, "effectid");
    if (SameWord(id, "timeremap") && IsPlainSpeed(effect)) continue;
    const std::string name = Text(effect, "name");
    names.push_back(!name.empty() ? name : !id.empty() ? id : "a filter without a name");
  }
  return names;
}

// A transition: its span on the track and its cut point, where the clip items on either
// side of it meet for its alignment.
struct Transition {
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::int64_t cut = 0;
};

Transition ReadTransition(const pugi::xml_node& node, const std::string& where, Warnings& warnings) {
  Transition t;
  t.start = Number(node.child("start"), where + "/start", 0, kMaxFrames, -1, warnings);
  t.end = Number(node.child("end"), where + "/end", 0, kMaxFrames, -1, warnings);
  if (t.start < 0 || t.end < 0) ThrowModelError(where, "needs a <start> and an <end>");
  if (t.end < t.start) ThrowModelError(where, "ends at frame " + std::to_string(t.end) + ", before it starts");
  const std::string alignment = Text(node, "alignment");
  if (alignment.empty() || SameWord(alignment, "center"))
    t.cut = t.start + (t.end - t.start) / 2;
  else if (SameWord(alignment, "start") || SameWord(alignment, "start-black"))
    t.cut = t.start;
  else if (SameWord(alignment, "end") || SameWord(alignment, "end-black"))
    t.cut = t.end;
  else
    ThrowModelError(where + "/alignment", "\"" + alignment + "\" is no alignment (center, start, end, start-black, end-black)");
  return t;
}

// One element of a track that takes up time on it, in document order.
struct TrackElement {
  enum class Kind { Clip, Generator, Transition } kind;
  pugi::xml_node node;
  std::string where;
  std::optional<Transition> transition;  // a transition that could be read
};

struct SequenceContext {
  RatioTime rate;
  const FileDefinitions& files;
  Warnings& warnings;
};

// Where a clip or generator item lies in the sequence.
struct Placement {
  FrameSpan span;
  // How far an edit point inside a transition moved, in sequence frames: the start from
  // the transition's start, the end back from the transition's end. The item's media
  // spans the whole transition; in and out move with the edit points.
  std::int64_t startMoved = 0;
  std::int64_t endMoved = 0;
};

// The item at `at` with its edit points: a -1 takes the cut point of the transition beside it.
Placement Place(const std::vector<TrackElement>& elements, std::size_t at, Warnings& warnings) {
  const TrackElement& e = elements[at];
  Placement p;
  p.span = {Number(e.node.child("start"), e.where + "/start", -1, kMaxFrames, -2, warnings),
            Number(e.node.child("end"), e.where + "/end", -1, kMaxFrames, -2, warnings)};
  if (p.span.start == -2 || p.span.end == -2) ThrowModelError(e.where, "needs a <start> and an <end>");
  if (p.span.start == -1) {
    const TrackElement* before = at > 0 ? &elements[at - 1] : nullptr;
    if (!before || !before->transition) ThrowModelError(e.where + "/start", "is -1, but no transition comes before the item");
    p.span.start = before->transition->cut;
    p.startMoved = before->transition->cut - before->transition->start;
  }
  if (p.span.end == -1) {
    const TrackElement* after = at + 1 < elements.size() ? &elements[at + 1] : nullptr;
    if (!after || !after->transition) ThrowModelError(e.where + "/end", "is -1, but no transition comes after the item");
    p.span.end = after->transition->cut;
    p.endMoved = after->transition->end - after->transition->cut;
  }
  if (p.span.end <= p.span.start)
    ThrowModelError(e.where, "ends at frame " + std::to_string(p.span.end) + ", not after its start at frame " +
                                 std::to_string(p.span.start));
  return p;
}

ClipItemModel ReadClipItem(const std::vector<TrackElement>& elements, std::size_t at, const SequenceContext& sequence) {
  const TrackElement& e = elements[at];
  const Placement placed = Place(elements, at, sequence.warnings);
  ClipItemModel item;
  item.name = Text(e.node, "name");
  item.start = placed.span.start;
  item.end = placed.span.end;
  item.rate = e.node.child("rate") ? ReadRate(e.node.child("rate"), e.where + "/rate", sequence.warnings) : sequence.rate;
  // Sequence frames to the item's own frames.
  const RatioTime perSequenceFrame = item.rate / sequence.rate;
  item.in = RatioTime(Number(e.node.child("in"), e.where + "/in", 0, kMaxFrames, 0, sequence.warnings)) +
            perSequenceFrame * placed.startMoved;
  const std::int64_t out = Number(e.node.child("out"), e.where + "/out", 0, kMaxFrames, -1, sequence.warnings);
  item.out = out < 0 ? item.in + perSequenceFrame * (item.end - item.start) : RatioTime(out) - perSequenceFrame * placed.endMoved;
  item.mediaPath = MediaPath(e.node, sequence.files, e.where, sequence.warnings);
  item.sourceTrack = static_cast<std::uint32_t>(Number(e.node.child("sourcetrack").child("trackindex"),
                                                       e.where + "/sourcetrack/trackindex", 1, 65535, 0, sequence.warnings));
  item.filters = FilterNames(e.node);
  return item;
}

std::vector<TrackElement> TrackElements(const pugi::xml_node& track, const std::string& where, Warnings& warnings) {
  std::vector<TrackElement> elements;
  std::size_t clips = 0, generators = 0, transitions = 0;
  for (const pugi::xml_node& child : track.children()) {
    const std::string_view name = child.name();
    if (name == "clipitem") {
      elements.push_back({TrackElement::Kind::Clip, child, where + "/clipitem[" + std::to_string(clips++) + "]", {}});
    } else if (name == "generatoritem") {
      elements.push_back({TrackElement::Kind::Generator, child, where + "/generatoritem[" + std::to_string(generators++) + "]", {}});
    } else if (name == "transitionitem") {
      TrackElement e{TrackElement::Kind::Transition, child, where + "/transitionitem[" + std::to_string(transitions++) + "]", {}};
      try {
        e.transition = ReadTransition(child, e.where, warnings);
      } catch (const ModelError& error) {
        warnings.push_back(std::string(error.what()) + "; the transition is left out");
      }
      elements.push_back(std::move(e));
    }
  }
  return elements;
}

// The clip items of one kind's tracks that show, into `items`; `spans` (when given)
// receives each track's clip items and blended spans for the visible spans.
void ReadTracks(const pugi::xml_node& media, const std::string& where, const SequenceContext& sequence,
                std::vector<ClipItemModel>& items, std::vector<TrackSpans>* spans) {
  std::uint32_t clipID = 0;
  std::uint32_t trackNumber = 0;
  for (const pugi::xml_node& track : media.children("track")) {
    ++trackNumber;
    const std::string trackWhere = where + "/track[" + std::to_string(trackNumber - 1) + "]";
    const std::vector<TrackElement> elements = TrackElements(track, trackWhere, sequence.warnings);
    const bool trackShows = IsEnabled(track);
    TrackSpans trackSpans;
    for (std::size_t at = 0; at < elements.size(); ++at) {
      const TrackElement& e = elements[at];
      if (e.kind == TrackElement::Kind::Clip) ++clipID;
      if (!trackShows) continue;
      if (e.kind == TrackElement::Kind::Transition) {
        if (e.transition) trackSpans.blended.push_back({e.transition->start, e.transition->end});
        continue;
      }
      if (!IsEnabled(e.node)) continue;
      if (items.size() >= kMaxListEntries) ThrowModelError(where, "more than " + std::to_string(kMaxListEntries) + " clip items");
      try {
        if (e.kind == TrackElement::Kind::Generator) {
          trackSpans.blended.push_back(Place(elements, at, sequence.warnings).span);
          continue;
        }
        ClipItemModel item = ReadClipItem(elements, at, sequence);
        item.clipID = clipID;
        item.track = trackNumber;
        trackSpans.items.push_back({{item.start, item.end}, items.size()});
        items.push_back(std::move(item));
      } catch (const ModelError& error) {
        sequence.warnings.push_back(std::string(error.what()) + "; the item is left out");
      }
    }
    if (spans) spans->push_back(std::move(trackSpans));
  }
}

// The spans in which one video clip item alone shows, as smart-render segments: the
// clip is the item's span in the sequence, the media the part of it the span shows.
std::vector<SegmentModel> Segments(const std::vector<ClipItemModel>& items, const std::vector<TrackSpans>& tracks,
                                   const RatioTime& sequenceRate, const std::string& where) {
  const std::vector<VisibleSpan> visible = VisibleSpans(tracks);
  if (visible.size() > kMaxListEntries) ThrowModelError(where, "more than " + std::to_string(kMaxListEntries) + " smart-render segments");
  std::vector<SegmentModel> segments;
  segments.reserve(visible.size());
  for (const VisibleSpan& v : visible) {
    const ClipItemModel& item = items[v.index];
    const auto mediaAt = [&](std::int64_t frame) {
      if (frame == item.start) return FramesToTicks(item.in, item.rate);
      if (frame == item.end) return FramesToTicks(item.out, item.rate);
      return ToTicks(item.in / item.rate + RatioTime(frame - item.start) / sequenceRate);
    };
    SegmentModel segment;
    segment.clipID = item.clipID;
    segment.span = {FramesToTicks(RatioTime(v.span.start), sequenceRate), FramesToTicks(RatioTime(v.span.end), sequenceRate)};
    segment.clip = {FramesToTicks(RatioTime(item.start), sequenceRate), FramesToTicks(RatioTime(item.end), sequenceRate)};
    segment.media = {mediaAt(v.span.start), mediaAt(v.span.end)};
    segment.clipPath = item.mediaPath;
    segments.push_back(std::move(segment));
  }
  return segments;
}

void ReadAudioFormat(const pugi::xml_node& audio, const std::string& where, SourceModel& s, Warnings& warnings) {
  s.hasAudio = true;
  s.audio.sampleRate = Number(audio.child("format").child("samplecharacteristics").child("samplerate"),
                              where + "/audio/samplerate", 1, kMaxSampleRate, 48000, warnings);
  std::int64_t channels =
      Number(audio.child("numOutputChannels"), where + "/audio/numOutputChannels", 1, kMaxAudioChannels, 0, warnings);
  if (channels == 0) {
    for (const auto& track : audio.children("track")) {
      (void)track;
      ++channels;
    }
    // Neither a channel count nor a track: stereo.
    channels = channels == 0 ? 2 : std::min<std::int64_t>(channels, static_cast<std::int64_t>(kMaxAudioChannels));
  }
  s.audio.channels = ChannelLabels(channels);
}

SourceModel ReadSequence(const pugi::xml_node& sequence, std::size_t index, const std::string& path, const FileDefinitions& files,
                         Warnings& warnings) {
  const std::string where = path + ": sequence[" + std::to_string(index) + "]";
  SourceModel s;
  s.kind = "sequence";
  s.name = Text(sequence, "name");
  if (s.name.empty()) s.name = "Sequence " + std::to_string(index + 1);
  const std::string uuid = Text(sequence, "uuid");
  if (const auto parsed = nuvcore::utility::Guid::Parse(std::string_view(uuid)))
    s.id = *parsed;
  else
    s.id = HashToGuid("xmeml sequence\n" + std::string(sequence.attribute("id").as_string()) + "\n" + s.name + "\n" +
                      std::to_string(index));
  s.frameRate = ReadRate(sequence.child("rate"), where + "/rate", warnings);
  const std::int64_t frames = Number(sequence.child("duration"), where + "/duration", 0, kMaxFrames, -1, warnings);
  if (frames <= 0) ThrowModelError(where, "needs a <duration> of more than 0 frames");
  s.duration = RatioTime(frames) / s.frameRate;
  if (s.duration > RatioTime(kMaxSeconds)) ThrowModelError(where + "/duration", "longer than " + std::to_string(kMaxSeconds) + " seconds");
  s.workOut = s.duration;
  s.tickCount = s.duration;
  if (const pugi::xml_node timecode = sequence.child("timecode")) {
    const RatioTime rate = timecode.child("rate") ? ReadRate(timecode.child("rate"), where + "/timecode/rate", warnings) : s.frameRate;
    const std::int64_t startFrame = Number(timecode.child("frame"), where + "/timecode/frame", 0, kMaxFrames, 0, warnings);
    s.start = RatioTime(startFrame) / rate;
    if (s.start > RatioTime(kMaxSeconds))
      ThrowModelError(where + "/timecode/frame", "starts later than " + std::to_string(kMaxSeconds) + " seconds (30 days)");
    s.dropFrame = SameWord(Text(timecode, "displayformat"), "DF");
  }
  const pugi::xml_node video = sequence.child("media").child("video");
  const pugi::xml_node characteristics = video.child("format").child("samplecharacteristics");
  if (characteristics) {
    s.width = static_cast<std::int32_t>(
        Number(characteristics.child("width"), where + "/width", 1, kMaxFrameDimension, 1920, warnings));
    s.height = static_cast<std::int32_t>(
        Number(characteristics.child("height"), where + "/height", 1, kMaxFrameDimension, 1080, warnings));
    const std::string dominance = Text(characteristics, "fielddominance");
    s.fieldType = SameWord(dominance, "upper") ? 1 : SameWord(dominance, "lower") ? 2 : 0;
    s.nativeFieldType = s.fieldType;
  }
  const pugi::xml_node audio = sequence.child("media").child("audio");
  if (audio) ReadAudioFormat(audio, where, s, warnings);
  const SequenceContext context{s.frameRate, files, warnings};
  std::vector<TrackSpans> videoTracks;
  ReadTracks(video, where + "/video", context, s.videoItems, &videoTracks);
  ReadTracks(audio, where + "/audio", context, s.audioItems, nullptr);
  s.segments = Segments(s.videoItems, videoTracks, s.frameRate, where);
  // A back-referenced file is described outside the sequence: its path is part of what
  // the sequence shows.
  std::string described = NodeText(sequence);
  for (const auto* items : {&s.videoItems, &s.audioItems})
    for (const ClipItemModel& item : *items) described += "\n" + item.mediaPath;
  s.contentState = HashToGuid("Splica\n" + described);
  return s;
}

}  // namespace

ProjectReadResult ParseFcpXml(std::string_view text, const std::string& path) {
  Warnings warnings;
  try {
    const XmlBytes readable = ReadableXml(text, path);
    pugi::xml_document document;
    const pugi::xml_parse_result parsed =
        document.load_buffer(readable.bytes.data(), readable.bytes.size(), pugi::parse_default, readable.encoding);
    if (!parsed) ThrowModelError(path, std::string("not valid XML: ") + parsed.description() + " at byte " + std::to_string(parsed.offset));
    const pugi::xml_node root = document.document_element();
    if (std::string_view(root.name()) != "xmeml") ThrowModelError(path, "the root element is not <xmeml>");
    auto model = std::make_shared<ProjectModel>();
    // Final Cut Pro XML belongs to the application whose file server opens it.
    model->application = std::string(FindProjectFileKind(".xml")->application);
    model->format = "xmeml";
    model->path = path;
    const FileDefinitions files = ReadFileDefinitions(root);
    std::set<nuvcore::utility::Guid, std::less<>> ids;
    for (const pugi::xpath_node& found : root.select_nodes("//sequence")) {
      const pugi::xml_node sequence = found.node();
      // A <sequence id="X"/> with nothing in it refers to a sequence described elsewhere.
      if (InsideSequence(sequence) || !HasElementChild(sequence)) continue;
      if (model->sources.size() >= kMaxSources) ThrowModelError(path, "more than " + std::to_string(kMaxSources) + " sequences");
      SourceModel source = ReadSequence(sequence, model->sources.size(), path, files, warnings);
      if (!ids.insert(source.id).second) ThrowModelError(path, "duplicate sequence id " + source.id.AsStdString());
      source.workIn = RatioTime(0);
      model->sources.push_back(std::move(source));
    }
    if (model->sources.empty()) ThrowModelError(path, "no <sequence> in the document");
    return {model, kConnectionStatus_Success, {}, std::move(warnings)};
  } catch (const ModelError& error) {
    return {nullptr, kConnectionStatus_BadInput, error.what(), std::move(warnings)};
  } catch (const pugi::xpath_exception& error) {
    return {nullptr, kConnectionStatus_BadInput, path + ": " + error.what(), std::move(warnings)};
  }
}

}  // namespace veyra::renderserver
