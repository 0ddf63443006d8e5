// UTF-8/UTF-16 conversion and Guid parsing on any bytes (nuvcore/utility/Strings.h,
// Guid.h): conversions give well-formed text, keep well-formed text unchanged both
// ways, and replace each ill-formed sequence with U+FFFD; a parsed identifier writes
// itself as the lower-cased text it was parsed from, and both text kinds parse alike.
#include <cctype>

#include "FuzzTarget.h"
#include "nuvcore/utility/Guid.h"
#include "nuvcore/utility/Strings.h"

namespace {

using namespace nuvcore::utility;

bool WellFormed(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

}  // namespace

VEYRA_FUZZ_TARGET(TextAndGuid) {
  using veyra::fuzz::Expect;
  const std::string_view bytes = veyra::fuzz::AsText(input);
  const std::u8string_view utf8(reinterpret_cast<const char8_t*>(bytes.data()), bytes.size());

  const UTF16String wide = UTF8to16(utf8);
  Expect(WellFormed(View(wide)), "UTF8to16 gave ill-formed UTF-16");
  Expect(UTF8to16(bytes) == wide && ToUTF16(bytes) == wide, "the UTF-8 conversions disagree");
  const UTF8String narrow = UTF16to8(View(wide));
  Expect(UTF8to16(View(narrow)) == wide, "well-formed UTF-16 changed through UTF-8");
  Expect(ToStdString(View(wide)) == ToStdString(View(narrow)), "the UTF-16 to UTF-8 conversions disagree");
  Expect(UTF16to8(View(UTF8to16(View(narrow)))) == narrow, "converted text is not stable");
  if (View(wide).find(u'\uFFFD') == std::u16string_view::npos)
    Expect(View(narrow) == utf8, "UTF-8 read without a replacement does not write back as itself");

  // The input's code units as UTF-16 (lone surrogates and all).
  std::u16string units;
  for (std::size_t i = 0; i + 1 < input.size(); i += 2) units.push_back(static_cast<char16_t>(input[i] | (input[i + 1] << 8)));
  const UTF8String fromUnits = UTF16to8(units);
  const UTF16String back = UTF8to16(View(fromUnits));
  Expect(WellFormed(View(back)), "UTF16to8 gave text that reads as ill-formed UTF-16");
  if (WellFormed(units)) Expect(std::u16string_view(View(back)) == std::u16string_view(units), "well-formed UTF-16 changed through UTF-8");
  Expect(back.size() <= units.size(), "a replacement for every ill-formed unit, no more");

  for (const std::string_view text : {bytes, bytes.substr(0, std::min<std::size_t>(bytes.size(), 36))}) {
    const auto parsed = Guid::Parse(text);
    const UTF16String text16 = ToUTF16(text);
    const auto parsed16 = Guid::Parse(std::u16string_view(View(text16)));
    Expect(parsed == parsed16 || !WellFormed(View(text16)) || text16.size() != text.size(), "UTF-8 and UTF-16 texts parse differently");
    if (!parsed) continue;
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    Expect(parsed->AsStdString() == lower, "an identifier writes another text than it was parsed from");
    Expect(Guid::Parse(parsed->AsStdString()) == parsed, "an identifier's text parses to another identifier");
  }
}
