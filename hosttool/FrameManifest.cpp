/*
 * Turns the record of a rendered frame into one line of JSON and reads a whole file of such lines
 * back. Write gives the line without its line break; the caller has to add it, because Read takes
 * a last line without one for a cut-off file. Reading is strict and all or nothing: each line goes
 * through a LineReader, and the first member that is absent, of the wrong type or out of range
 * throws with the line number, so no partial list is returned.
 */
#include "FrameManifest.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "HostError.h"
#include "PixelHash.h"
#include "nuvmediatypes/Time.h"

namespace veyrahost {
namespace {

using Json = nlohmann::ordered_json;

// Used in both directions: QualityName writes these names and ReadLine accepts no others, so a
// quality that manifests are to carry needs a row here. Renaming one makes existing manifests
// unreadable.
constexpr std::pair<std::string_view, nuvmediatypes::RenderQuality> kQualities[] = {
    {"draft", nuvmediatypes::kRenderQuality_Draft},   {"low", nuvmediatypes::kRenderQuality_Low},
    {"medium", nuvmediatypes::kRenderQuality_Medium}, {"high", nuvmediatypes::kRenderQuality_High},
    {"max", nuvmediatypes::kRenderQuality_Max}};

// A fraction of whole numbers rather than a decimal, so nothing is rounded and ReadLine can check
// it by comparing texts.
std::string SecondsText(std::int64_t ticks) {
  const nuvmediatypes::RatioTime seconds(ticks, nuvmediatypes::kTicksPerSecond);
  return std::to_string(seconds.numerator()) + "/" + std::to_string(seconds.denominator());
}

// Reads the members of one line, naming the line and the member in every failure.
class LineReader {
 public:
  // mWhere is set before the body runs, so Fail can already name the line while the text is being
  // parsed.
  LineReader(const std::filesystem::path& path, std::size_t number, const std::string& text)
      : mWhere("Line " + std::to_string(number) + " of the manifest " + path.string()) {
    // The parser takes a NUL byte for the end of the text, so a line holding one is not JSON.
    if (text.find('\0') != std::string::npos) Fail("is not JSON");
    try {
      mJson = Json::parse(text);
    } catch (const Json::parse_error&) {
      Fail("is not JSON");
    }
    if (!mJson.is_object()) Fail("is not a JSON object");
  }

  // A whole number from least to most (both at least 0).
  template <class T>
  T Whole(const char* member, T least, T most) {
    const Json& value = Member(member);
    // The parser stores only whole numbers without a minus sign as unsigned, so -1, 1.0 and "1"
    // all fail the first test. The range is compared in 64 bits before the cast below: 4294967297
    // is refused for a 32-bit member instead of turning into 1.
    const bool fits = value.is_number_unsigned() && value.get<std::uint64_t>() >= std::uint64_t(least) &&
                      value.get<std::uint64_t>() <= std::uint64_t(most);
    if (!fits)
      Fail("has a \"" + std::string(member) + "\" that is not a whole number from " + std::to_string(least) + " to " +
           std::to_string(most));
    return static_cast<T>(value.get<std::uint64_t>());
  }
  std::string Text(const char* member) {
    const Json& value = Member(member);
    if (!value.is_string()) Fail("has a \"" + std::string(member) + "\" that is not a text");
    return value.get<std::string>();
  }
  [[noreturn]] void Fail(const std::string& what) const {
    throw HostError(Zyl::kResult_Failure, mWhere + " " + what + " (a cut-off or edited manifest?).");
  }

 private:
  // The reference points into mJson and is good only as long as the reader. Members that nobody
  // asks for go unnoticed.
  const Json& Member(const char* member) {
    const auto found = mJson.find(member);
    if (found == mJson.end()) Fail("has no \"" + std::string(member) + "\"");
    return *found;
  }

  std::string mWhere;
  Json mJson;
};

ManifestLine ReadLine(const std::filesystem::path& path, std::size_t number, const std::string& text) {
  LineReader reader(path, number, text);
  ManifestLine line;
  line.source = reader.Text("source");
  line.index = reader.Whole<std::int64_t>("index", 0, INT64_MAX);
  line.ticks = reader.Whole<std::int64_t>("ticks", 0, INT64_MAX);
  // The seconds carry nothing beyond the ticks; they are worked out again and compared, which
  // catches a line where only one of the two was edited.
  if (reader.Text("seconds") != SecondsText(line.ticks)) reader.Fail("has \"seconds\" that are not its \"ticks\"");
  line.askedWidth = reader.Whole<std::int32_t>("askedWidth", 0, INT32_MAX);
  line.askedHeight = reader.Whole<std::int32_t>("askedHeight", 0, INT32_MAX);
  const std::string quality = reader.Text("quality");
  const auto known = std::find_if(std::begin(kQualities), std::end(kQualities),
                                  [&quality](const auto& entry) { return entry.first == quality; });
  if (known == std::end(kQualities)) reader.Fail("has an unknown \"quality\"");
  line.quality = known->second;
  line.identifier = reader.Text("identifier");
  // The rendered size must be at least 1 each way, while the asked size above may be 0.
  line.width = reader.Whole<std::int32_t>("width", 1, INT32_MAX);
  line.height = reader.Whole<std::int32_t>("height", 1, INT32_MAX);
  line.pixelFormat = reader.Text("pixelFormat");
  const auto hash = PixelHash::FromText(reader.Text("hash"));
  if (!hash) reader.Fail("has a \"hash\" that is not xxh3-64: and 16 hexadecimal digits");
  line.hash = *hash;
  return line;
}

}  // namespace

std::string FrameManifest::Write(const ManifestLine& line) {
  // Pairs that start with a text make this a JSON object, and the ordered type keeps the members
  // in the order listed.
  const Json json = {{"source", line.source},
                     {"index", line.index},
                     {"ticks", line.ticks},
                     {"seconds", SecondsText(line.ticks)},
                     {"askedWidth", line.askedWidth},
                     {"askedHeight", line.askedHeight},
                     {"quality", QualityName(line.quality)},
                     {"identifier", line.identifier},
                     {"width", line.width},
                     {"height", line.height},
                     {"pixelFormat", line.pixelFormat},
                     {"hash", PixelHash::Text(line.hash)}};
  // Without an indent the result is a single line, and a line break inside a name is escaped,
  // which Read relies on when it splits at line breaks. The texts must be UTF-8, or dump throws.
  return json.dump();
}

std::vector<ManifestLine> FrameManifest::Read(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw HostError(Zyl::kResult_FileNotFound, "There is no readable manifest at " + path.string() + ".");
  const std::string text{std::istreambuf_iterator<char>(file), {}};
  if (file.bad()) throw HostError(Zyl::kResult_Failure, "The manifest " + path.string() + " cannot be read.");
  std::vector<ManifestLine> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t end = text.find('\n', begin);
    // Even a complete JSON object is refused when its line break is absent, since the end of the
    // file cannot show whether more was to follow.
    if (end == std::string::npos)
      throw HostError(Zyl::kResult_Failure, "The manifest " + path.string() + " ends within line " +
                                                std::to_string(lines.size() + 1) + " (a cut-off manifest?).");
    // The lines read so far give the number of this one, counted from 1. A blank line is not
    // skipped; it fails as not being JSON.
    lines.push_back(ReadLine(path, lines.size() + 1, text.substr(begin, end - begin)));
    begin = end + 1;
  }
  if (lines.empty()) throw HostError(Zyl::kResult_Failure, "The manifest " + path.string() + " names no frames.");
  return lines;
}

std::string FrameManifest::PixelFormatName(nuvmediatypes::PixelFormat format) {
  if (format == nuvmediatypes::kPixelFormat_BGRA_8u) return "BGRA_8u";
  if (format == nuvmediatypes::kPixelFormat_BGRA_32f) return "BGRA_32f";
  if (format == nuvmediatypes::kPixelFormat_ARGB_8u) return "ARGB_8u";
  std::string text;
  // Other formats are spelled from their code, highest byte first, with "?" for a byte that is not
  // printable ASCII: 0x41004243 gives "A?BC". Different codes can therefore share a name.
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>((format.fourcc >> shift) & 0xFF);
    text += (c >= 0x20 && c < 0x7f) ? c : '?';
  }
  return text;
}

std::string FrameManifest::QualityName(nuvmediatypes::RenderQuality quality) {
  for (const auto& [name, value] : kQualities)
    if (value == quality) return std::string(name);
  return std::to_string(static_cast<int>(quality));
}

}  // namespace veyrahost
