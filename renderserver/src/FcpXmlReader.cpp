/*
 * Turns the text of an xmeml document into a ProjectModel with one source for each outermost
 * sequence. ParseFcpXml loads the XML, checks the root and hands each such sequence to
 * ReadSequence, which reads rate, duration, timecode, picture and sound formats and the placed
 * clip items through the small helpers above it. The helpers report bad values by throwing a
 * ModelError that names the place, and ParseFcpXml turns it into a bad-input result. One invalid
 * sequence therefore fails the whole document; no partial model is returned.
 */
#include "veyra/renderserver/FcpXmlReader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <pugixml.hpp>
#include <set>
#include <sstream>

#include "ContentHash.h"
#include "ModelValues.h"
#include "veyra/ConnectionStatus.h"
#include "veyra/renderserver/Applications.h"
#include "veyra/renderserver/Limits.h"
#include "veyra/wire/ValidUTF8.h"

namespace veyra::renderserver {

using nuvmediatypes::RatioTime;

namespace {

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

// Returns `absent` for a missing element without checking it against the range. Callers use this
// to pass a value outside the range, such as -1 with a minimum of 0, and so tell "missing" from a
// real value. An element that is present but empty is an error, not absent.
std::int64_t Integer(const pugi::xml_node& node, const std::string& where, std::int64_t minimum, std::int64_t maximum,
                     std::int64_t absent) {
  if (!node) return absent;
  const std::string text = node.text().as_string();
  std::int64_t value = 0;
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(*begin))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(end[-1]))) --end;
  const auto [stop, error] = std::from_chars(begin, end, value);
  // from_chars stops at the first character it cannot use, so "24.5" ends early and is rejected.
  // It also refuses a leading plus sign and numbers too large for 64 bits.
  if (error != std::errc() || stop != end || begin == end)
    ThrowModelError(where, "\"" + wire::MakeValidUTF8(text) + "\" is not an integer");
  if (value < minimum || value > maximum)
    ThrowModelError(where, std::to_string(value) + " is outside " + std::to_string(minimum) + " to " + std::to_string(maximum));
  return value;
}

bool IsTrue(const std::string& text) { return SameWord(text, "true") || text == "1"; }

// The frame rate of a <rate> element: timebase, made NTSC (x 1000/1001) when flagged.
RatioTime ReadRate(const pugi::xml_node& rate, const std::string& where) {
  if (!rate) ThrowModelError(where, "needs a <rate> with a <timebase>");
  const std::int64_t timebase = Integer(rate.child("timebase"), where + "/timebase", 1, kMaxFrameRate, 0);
  if (timebase == 0) ThrowModelError(where, "needs a <timebase>");
  // A timebase of 30 with the flag gives 30000/1001, about 29.97 frames per second; without it,
  // exactly 30.
  return IsTrue(Text(rate, "ntsc")) ? RatioTime(timebase * 1000, 1001) : RatioTime(timebase);
}

// Example: 30 frames at 30000/1001 last 1.001 seconds, which is then expressed in ticks.
std::int64_t FramesToTicks(std::int64_t frames, const RatioTime& rate) { return ToTicks(RatioTime(frames) / rate); }

bool InsideSequence(pugi::xml_node node) {
  for (node = node.parent(); node; node = node.parent())
    if (std::string_view(node.name()) == "sequence") return true;
  return false;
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

SourceModel ReadSequence(const pugi::xml_node& sequence, std::size_t index, const std::string& path) {
  const std::string where = path + ": sequence[" + std::to_string(index) + "]";
  SourceModel s;
  s.kind = "sequence";
  s.name = Text(sequence, "name");
  if (s.name.empty()) s.name = "Sequence " + std::to_string(index + 1);
  const std::string uuid = Text(sequence, "uuid");
  // A valid uuid is used as it is. Otherwise the ID is derived from the id attribute, the name and
  // the position, so reading the same file again gives the same ID, and the position keeps equally
  // named sequences apart.
  if (const auto parsed = nuvcore::utility::Guid::Parse(std::string_view(uuid)))
    s.id = *parsed;
  else
    s.id = HashToGuid("xmeml sequence\n" + std::string(sequence.attribute("id").as_string()) + "\n" + s.name + "\n" +
                      std::to_string(index));
  s.frameRate = ReadRate(sequence.child("rate"), where + "/rate");
  const std::int64_t frames = Integer(sequence.child("duration"), where + "/duration", 0, kMaxSeconds * kMaxFrameRate, -1);
  // Catches both a missing duration, read as -1, and an explicit 0.
  if (frames <= 0) ThrowModelError(where, "needs a <duration> of more than 0 frames");
  s.duration = RatioTime(frames) / s.frameRate;
  // The frame limit alone is not enough: at a rate below kMaxFrameRate, a count within it can
  // still last longer than kMaxSeconds.
  if (s.duration > RatioTime(kMaxSeconds)) ThrowModelError(where + "/duration", "longer than " + std::to_string(kMaxSeconds) + " seconds");
  s.workOut = s.duration;
  s.tickCount = s.duration;
  if (const pugi::xml_node timecode = sequence.child("timecode")) {
    // A timecode may count at its own rate; without one, the sequence's rate applies. Frame 108000
    // at 30 frames per second starts at 3600 seconds.
    const RatioTime rate = timecode.child("rate") ? ReadRate(timecode.child("rate"), where + "/timecode/rate") : s.frameRate;
    const std::int64_t startFrame = Integer(timecode.child("frame"), where + "/timecode/frame", 0, kMaxSeconds * kMaxFrameRate, 0);
    s.start = RatioTime(startFrame) / rate;
    if (s.start > RatioTime(kMaxSeconds))
      ThrowModelError(where + "/timecode/frame", "starts later than " + std::to_string(kMaxSeconds) + " seconds (30 days)");
    s.dropFrame = SameWord(Text(timecode, "displayformat"), "DF");
  }
  const pugi::xml_node video = sequence.child("media").child("video");
  const pugi::xml_node characteristics = video.child("format").child("samplecharacteristics");
  // 1920 and 1080 stand in only for a missing width or height inside this element. Without the
  // element, the model keeps its own defaults.
  if (characteristics) {
    s.width = static_cast<std::int32_t>(Integer(characteristics.child("width"), where + "/width", 1, kMaxFrameDimension, 1920));
    s.height = static_cast<std::int32_t>(Integer(characteristics.child("height"), where + "/height", 1, kMaxFrameDimension, 1080));
    const std::string dominance = Text(characteristics, "fielddominance");
    // Upper is 1 and lower is 2; any other value, or none, is 0.
    s.fieldType = SameWord(dominance, "upper") ? 1 : SameWord(dominance, "lower") ? 2 : 0;
    s.nativeFieldType = s.fieldType;
  }
  const pugi::xml_node audio = sequence.child("media").child("audio");
  if (audio) {
    s.hasAudio = true;
    s.audio.sampleRate =
        Integer(audio.child("format").child("samplecharacteristics").child("samplerate"), where + "/audio/samplerate", 1, kMaxSampleRate, 48000);
    std::int64_t channels = Integer(audio.child("numOutputChannels"), where + "/audio/numOutputChannels", 1, kMaxAudioChannels, 0);
    // 0 can only mean that the element is missing, as the accepted minimum is 1. The tracks are
    // then counted instead, so three tracks give three channels, up to kMaxAudioChannels.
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
  // Clip items of the video tracks are the parts a smart render may take over.
  std::uint32_t clipID = 0;
  for (const auto& track : video.children("track")) {
    for (const auto& item : track.children("clipitem")) {
      if (s.segments.size() >= kMaxListEntries) ThrowModelError(where, "too many clip items");
      const std::string at = where + "/clipitem[" + std::to_string(clipID) + "]";
      const std::int64_t start = Integer(item.child("start"), at + "/start", -1, kMaxSeconds * kMaxFrameRate, -1);
      const std::int64_t end = Integer(item.child("end"), at + "/end", -1, kMaxSeconds * kMaxFrameRate, -1);
      const std::int64_t in = Integer(item.child("in"), at + "/in", 0, kMaxSeconds * kMaxFrameRate, 0);
      const std::int64_t out = Integer(item.child("out"), at + "/out", 0, kMaxSeconds * kMaxFrameRate, 0);
      // Counted before the skip below and across all tracks, so an item's number depends only on
      // its position in the document. If the second of three items is unplaced, the segments get
      // the IDs 1 and 3. Error texts use the value before the increment and so start at 0.
      ++clipID;
      if (start < 0 || end <= start) continue;  // transitions and unplaced items have no span of their own
      SegmentModel segment;
      segment.clipID = clipID;
      segment.span = {FramesToTicks(start, s.frameRate), FramesToTicks(end, s.frameRate)};
      segment.clip = segment.span;
      segment.media = {FramesToTicks(in, s.frameRate), FramesToTicks(out, s.frameRate)};
      segment.clipPath = Text(item.child("file"), "pathurl");
      s.segments.push_back(std::move(segment));
    }
  }
  // Covers the entire sequence element, so an edit to a part the model does not read changes the
  // state as well.
  s.contentState = HashToGuid("Splica\n" + NodeText(sequence));
  return s;
}

}  // namespace

ProjectReadResult ParseFcpXml(std::string_view text, const std::string& path) {
  try {
    pugi::xml_document document;
    // load_buffer parses a private copy, so the view needs no terminator and is left unchanged.
    // The encoding is detected from the data.
    const pugi::xml_parse_result parsed = document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_auto);
    if (!parsed) ThrowModelError(path, std::string("not valid XML: ") + parsed.description() + " at byte " + std::to_string(parsed.offset));
    const pugi::xml_node root = document.document_element();
    if (std::string_view(root.name()) != "xmeml") ThrowModelError(path, "the root element is not <xmeml>");
    auto model = std::make_shared<ProjectModel>();
    // Final Cut Pro XML belongs to the application whose file server opens it.
    model->application = std::string(FindProjectFileKind(".xml")->application);
    model->format = "xmeml";
    model->path = path;
    std::set<nuvcore::utility::Guid, std::less<>> ids;
    for (const pugi::xpath_node& found : root.select_nodes("//sequence")) {
      const pugi::xml_node sequence = found.node();
      // A sequence nested in another one does not become a source. It is skipped before the index
      // is taken, so it leaves no gap in the numbering used for default names and derived IDs.
      if (InsideSequence(sequence)) continue;
      if (model->sources.size() >= kMaxSources) ThrowModelError(path, "more than " + std::to_string(kMaxSources) + " sequences");
      SourceModel source = ReadSequence(sequence, model->sources.size(), path);
      // Two sequences with the same uuid are refused, so an ID names at most one source of the
      // model.
      if (!ids.insert(source.id).second) ThrowModelError(path, "duplicate sequence id " + source.id.AsStdString());
      source.workIn = RatioTime(0);
      model->sources.push_back(std::move(source));
    }
    if (model->sources.empty()) ThrowModelError(path, "no <sequence> in the document");
    return {model, kConnectionStatus_Success, {}};
  } catch (const ModelError& error) {
    return {nullptr, kConnectionStatus_BadInput, error.what()};
  } catch (const pugi::xpath_exception& error) {
    return {nullptr, kConnectionStatus_BadInput, path + ": " + error.what()};
  }
}

}  // namespace veyra::renderserver
