/*
 * Reads WebVTT text into a list of cues and makes a captioning source from them. The text is cut
 * into lines, the first line must carry the WEBVTT word, and the rest is taken as blocks separated
 * by blank lines. A wrong first line gives an empty reference, while a block that is not a
 * well-formed cue is skipped and reading goes on. The lines are views into the caller's data; only
 * cue text is copied out of it.
 */
#include "Hulm/CreateCaptioningSource.h"

#include <optional>
#include <string_view>
#include <vector>

#include "WebVTTCaptioningSource.h"

namespace Hulm {
namespace {

constexpr std::int64_t kTicksPerMillisecond = nuvmediatypes::kTicksPerSecond / 1000;

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t begin = 0;
  // Runs once more when begin equals the size, so a text ending in a line break yields a final
  // empty line, and an empty text yields one empty line.
  while (begin <= text.size()) {
    const std::size_t end = text.find_first_of("\r\n", begin);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(begin));
      break;
    }
    lines.push_back(text.substr(begin, end - begin));
    // CR LF counts as one break: in "a\r\nb" the break is at 1 and the next line begins at 3.
    begin = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
  }
  return lines;
}

// The word must end the line or be followed by a blank, so NOTEBOOK is not taken for NOTE.
bool StartsWithWord(std::string_view line, std::string_view word) {
  if (line.substr(0, word.size()) != word) return false;
  return line.size() == word.size() || line[word.size()] == ' ' || line[word.size()] == '\t';
}

// Reads `count` decimal digits at `pos`; nothing when there are fewer.
std::optional<std::int64_t> Digits(std::string_view text, std::size_t& pos, std::size_t count) {
  std::int64_t value = 0;
  for (std::size_t i = 0; i < count; ++i, ++pos) {
    if (pos >= text.size() || text[pos] < '0' || text[pos] > '9') return std::nullopt;
    value = value * 10 + (text[pos] - '0');
  }
  return value;
}

// [hh:]mm:ss.ttt at `pos`, hours of two or more digits; in milliseconds.
std::optional<std::int64_t> Timestamp(std::string_view text, std::size_t& pos) {
  std::size_t digits = 0;
  while (pos + digits < text.size() && text[pos + digits] >= '0' && text[pos + digits] <= '9') ++digits;
  if (digits < 2 || digits > 5) return std::nullopt;  // at most 99999 hours: no overflow in ticks
  std::int64_t hours = 0;
  // Two leading digits may be hours or minutes, so the sixth character decides: 00:01.500 has a
  // dot there and no hours, 00:00:01.500 has a colon.
  const bool hasHours = digits > 2 || (pos + 5 < text.size() && text[pos + 5] == ':');
  if (hasHours) {
    hours = *Digits(text, pos, digits);
    if (pos >= text.size() || text[pos++] != ':') return std::nullopt;
  }
  const auto minutes = Digits(text, pos, 2);
  if (!minutes || *minutes > 59 || pos >= text.size() || text[pos++] != ':') return std::nullopt;
  const auto seconds = Digits(text, pos, 2);
  if (!seconds || *seconds > 59 || pos >= text.size() || text[pos++] != '.') return std::nullopt;
  const auto millis = Digits(text, pos, 3);
  if (!millis) return std::nullopt;
  // 01:02:03.004 gives ((1 * 60 + 2) * 60 + 3) * 1000 + 4 = 3723004.
  return ((hours * 60 + *minutes) * 60 + *seconds) * 1000 + *millis;
}

void SkipBlanks(std::string_view text, std::size_t& pos) {
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
}

std::optional<WebVTTCaptioningSource::Cue> CueTiming(std::string_view line) {
  std::size_t pos = 0;
  const auto start = Timestamp(line, pos);
  SkipBlanks(line, pos);
  if (!start || line.substr(pos, 3) != "-->") return std::nullopt;
  pos += 3;
  SkipBlanks(line, pos);
  const auto end = Timestamp(line, pos);
  // A cue may end at the moment it starts, but not before.
  if (!end || *end < *start) return std::nullopt;
  // Anything after the end time is ignored, but must be set off by a blank.
  if (pos < line.size() && line[pos] != ' ' && line[pos] != '\t') return std::nullopt;
  WebVTTCaptioningSource::Cue cue;
  cue.start = nuvmediatypes::TickTime(*start * kTicksPerMillisecond);
  cue.end = nuvmediatypes::TickTime(*end * kTicksPerMillisecond);
  return cue;
}

// One block of non-blank lines: a cue (optional identifier, timing, text) or something to skip.
std::optional<WebVTTCaptioningSource::Cue> ReadCue(const std::vector<std::string_view>& block) {
  if (StartsWithWord(block[0], "NOTE") || StartsWithWord(block[0], "STYLE") || StartsWithWord(block[0], "REGION")) {
    return std::nullopt;
  }
  std::size_t timing = 0;
  // Without an arrow the first line is an identifier, and the timing must be on the second.
  if (block[0].find("-->") == std::string_view::npos) timing = 1;
  if (timing >= block.size()) return std::nullopt;
  std::optional<WebVTTCaptioningSource::Cue> cue = CueTiming(block[timing]);
  if (!cue) return std::nullopt;
  std::string text;
  for (std::size_t i = timing + 1; i < block.size(); ++i) {
    if (i > timing + 1) text += '\n';
    text += block[i];
  }
  cue->text = nuvcore::utility::UTF8to16(std::string_view(text));
  return cue;
}

}  // namespace

Zyl::InterfaceRef<ICaptioningSource> CreateCaptioningSource(const nuvcore::utility::UTF8String& captionData,
                                                            const nuvcaptioning::ProgressCallbacks* progress) {
  std::string_view text(reinterpret_cast<const char*>(captionData.data()), captionData.size());
  // A UTF-8 byte order mark would otherwise hide the WEBVTT word.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  const std::vector<std::string_view> lines = SplitLines(text);
  if (lines.empty() || !StartsWithWord(lines[0], "WEBVTT")) return {};

  std::vector<WebVTTCaptioningSource::Cue> cues;
  std::size_t i = 1;
  while (i < lines.size() && !lines[i].empty()) ++i;  // the rest of the header
  while (i < lines.size()) {
    std::vector<std::string_view> block;
    for (; i < lines.size() && !lines[i].empty(); ++i) block.push_back(lines[i]);
    if (!block.empty()) {
      if (auto cue = ReadCue(block)) cues.push_back(std::move(*cue));
    }
    // Steps over the blank line that ended the block; further blank lines give empty blocks, which
    // are dropped.
    ++i;
  }
  if (progress && progress->onProgress) progress->onProgress(1.0);
  return WebVTTCaptioningSource::Create(std::move(cues));
}

}  // namespace Hulm
