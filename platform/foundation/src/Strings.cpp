/*
 * Converts text between UTF-8 and UTF-16 and maps capitals to small letters. Conversion does not
 * fail on ill-formed input: lone surrogates and bad byte sequences become U+FFFD. The public
 * overloads pick unit types for two templates, FromUTF16 and ToUTF16Impl, while ToUTF8String and
 * the UTF-8 form of ToStdString copy bytes without checking them.
 */
#include "nuvcore/utility/Strings.h"

namespace nuvcore::utility {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Expects a valid code point and does not check it; FromUTF16 has replaced lone surrogates by
// then. U+20AC takes the three-byte branch and gives E2 82 AC.
template <class Out>
void AppendUTF8(Out& out, char32_t c) {
  using Unit = typename Out::value_type;
  if (c < 0x80) {
    out.push_back(static_cast<Unit>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<Unit>(0xC0 | (c >> 6)));
    out.push_back(static_cast<Unit>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<Unit>(0xE0 | (c >> 12)));
    out.push_back(static_cast<Unit>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<Unit>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<Unit>(0xF0 | (c >> 18)));
    out.push_back(static_cast<Unit>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<Unit>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<Unit>(0x80 | (c & 0x3F)));
  }
}

template <class Out>
Out FromUTF16(std::u16string_view in) {
  Out out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    char32_t c = in[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The
      // extra step of i then skips the low half.
      c = 0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;
    }
    AppendUTF8(out, c);
  }
  return out;
}

// Decodes one UTF-8 sequence at in[i]; advances i. Ill-formed input gives U+FFFD.
template <class Unit>
char32_t DecodeUTF8(std::basic_string_view<Unit> in, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(in[i++]);
  if (b0 < 0x80) return b0;
  int extra = 0;
  char32_t c = 0;
  char32_t min = 0;
  // The lead byte fixes the number of bytes to follow, its own payload bits, and the smallest code
  // point that this length may encode. That minimum exposes overlong forms: C0 80 decodes to 0,
  // which is below 0x80.
  if ((b0 & 0xE0) == 0xC0) { extra = 1; c = b0 & 0x1F; min = 0x80; }
  else if ((b0 & 0xF0) == 0xE0) { extra = 2; c = b0 & 0x0F; min = 0x800; }
  else if ((b0 & 0xF8) == 0xF0) { extra = 3; c = b0 & 0x07; min = 0x10000; }
  else return kReplacement;
  for (int k = 0; k < extra; ++k) {
    if (i >= in.size()) return kReplacement;
    const auto b = static_cast<unsigned char>(in[i]);
    // The offending byte is not consumed, so it is decoded next as a start of its own: C3 41 gives
    // U+FFFD and then 'A'.
    if ((b & 0xC0) != 0x80) return kReplacement;
    c = (c << 6) | (b & 0x3F);
    ++i;
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return kReplacement;
  return c;
}

template <class Unit>
UTF16String ToUTF16Impl(std::basic_string_view<Unit> in) {
  UTF16String out;
  // Enough for the whole result, since a UTF-8 byte never yields more than one UTF-16 unit; four
  // bytes make two.
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size();) {
    const char32_t c = DecodeUTF8(in, i);
    if (c >= 0x10000) {
      // The inverse of the pairing in FromUTF16: 0x1F600 less 0x10000 is 0xF600, giving D800 + 3D
      // and DC00 + 200.
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

// Works on one code unit by fixed offsets and without a locale, so the length of the text never
// changes. Units outside the listed ranges, surrogate halves among them, come back as they are.
char16_t FoldUnit(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  // 0xD7 is the multiplication sign, which sits among the capitals but has no small form.
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<char16_t>(c + 32);
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return static_cast<char16_t>(c + 32);
  if (c >= 0x410 && c <= 0x42F) return static_cast<char16_t>(c + 32);
  // This row lies 80 below its small letters, not 32: U+0401 becomes U+0451.
  if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 80);
  if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && (c % 2) == 0) return static_cast<char16_t>(c + 1);
  return c;
}

}  // namespace

UTF8String UTF16to8(std::u16string_view text) { return FromUTF16<UTF8String>(text); }
UTF16String UTF8to16(std::u8string_view text) { return ToUTF16Impl(text); }
UTF16String UTF8to16(std::string_view text) { return ToUTF16Impl(text); }
UTF16String ToUTF16(std::string_view utf8) { return ToUTF16Impl(utf8); }
std::string ToStdString(std::u8string_view text) { return std::string(text.begin(), text.end()); }
std::string ToStdString(std::u16string_view text) { return FromUTF16<std::string>(text); }
UTF8String ToUTF8String(std::string_view bytes) {
  return UTF8String(reinterpret_cast<const char8_t*>(bytes.data()), bytes.size());
}

UTF16String FoldCase(std::u16string_view text) {
  UTF16String out(text);
  for (auto& c : out) c = FoldUnit(c);
  return out;
}

}  // namespace nuvcore::utility
