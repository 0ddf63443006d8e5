#include "XmlEncoding.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <memory>
#include <optional>

#include "ModelValues.h"
#include "linkwire/ValidUTF8.h"

namespace veyra::renderserver {
namespace {

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// A byte order mark, or "<?" in 16- or 32-bit units (either byte order): pugixml
// detects these itself and reads no 8-bit declaration for them.
bool IsWideOrMarked(std::string_view bytes) {
  using namespace std::string_view_literals;
  constexpr std::array<std::string_view, 8> kStarts = {"\xEF\xBB\xBF"sv,      "\xFE\xFF"sv,         "\xFF\xFE"sv,
                                                       "\x00\x00\xFE\xFF"sv, "<\x00?\x00"sv,       "\x00<\x00?"sv,
                                                       "<\x00\x00\x00"sv,    "\x00\x00\x00<"sv};
  for (const std::string_view start : kStarts)
    if (StartsWith(bytes, start)) return true;
  return false;
}

bool IsNameByte(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
}

// The encoding="..." of the XML declaration at the document's start; nullopt without
// one. The value is taken as far as the characters of an encoding name go (letters,
// digits, '.', '_', '-'); anything else in it is left for the caller to refuse.
std::optional<std::string> DeclaredEncoding(std::string_view bytes) {
  if (!StartsWith(bytes, "<?xml")) return std::nullopt;
  const std::string_view declaration = bytes.substr(0, bytes.find("?>"));
  std::size_t at = declaration.find("encoding");
  if (at == std::string_view::npos) return std::nullopt;
  at = declaration.find_first_not_of(" \t\r\n", at + 8);
  if (at == std::string_view::npos || declaration[at] != '=') return std::nullopt;
  at = declaration.find_first_not_of(" \t\r\n", at + 1);
  if (at == std::string_view::npos || (declaration[at] != '"' && declaration[at] != '\'')) return std::nullopt;
  const char quote = declaration[at];
  const std::size_t close = declaration.find(quote, at + 1);
  return std::string(declaration.substr(at + 1, close == std::string_view::npos ? close : close - at - 1));
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Names whose text pugixml reads as UTF-8 without conversion. A declaration of UTF-16
// or UTF-32 in 8-bit text (it could be read as ASCII) is wrong about the file; it is
// read as UTF-8, as pugixml would.
bool ReadsAsUTF8(const std::string& name) {
  const std::string lower = Lower(name);
  return lower == "utf-8" || lower == "utf8" || lower == "us-ascii" || lower == "ascii" || lower.starts_with("utf-16") ||
         lower.starts_with("utf-32");
}

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

struct IconvCloser {
  void operator()(void* handle) const { ::iconv_close(static_cast<iconv_t>(handle)); }
};
using Iconv = std::unique_ptr<void, IconvCloser>;

// The bytes converted to UTF-8; U+FFFD for each byte that is no character
// of `from`, and for an incomplete one at the end.
std::string ConvertToUTF8(std::string_view bytes, iconv_t converter) {
  std::string out;
  std::array<char, 4096> buffer;
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  while (inLeft > 0) {
    char* next = buffer.data();
    std::size_t room = buffer.size();
    const std::size_t done = ::iconv(converter, &in, &inLeft, &next, &room);
    out.append(buffer.data(), next);
    if (done != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
    out += "\xEF\xBF\xBD";
    ++in;
    --inLeft;
  }
  return out;
}

}  // namespace

XmlBytes ReadableXml(std::string_view document, const std::string& where) {
  XmlBytes result;
  result.bytes = document;
  if (IsWideOrMarked(document)) return result;
  const std::optional<std::string> declared = DeclaredEncoding(document);
  if (!declared || ReadsAsUTF8(*declared)) {
    result.encoding = pugi::encoding_utf8;
    return result;
  }
  // Only a name as XML spells one reaches iconv.
  const bool wellFormedName = !declared->empty() && std::isalpha(static_cast<unsigned char>((*declared)[0])) &&
                              std::all_of(declared->begin(), declared->end(), IsNameByte);
  const iconv_t opened = wellFormedName ? ::iconv_open("UTF-8", declared->c_str()) : kNoConverter;
  if (opened == kNoConverter)
    ThrowModelError(where, "the declared encoding \"" + wire::MakeValidUTF8(*declared) + "\" is not one the server reads");
  const Iconv converter(opened);
  result.converted = ConvertToUTF8(document, opened);
  result.bytes = result.converted;
  result.encoding = pugi::encoding_utf8;
  return result;
}

}  // namespace veyra::renderserver
