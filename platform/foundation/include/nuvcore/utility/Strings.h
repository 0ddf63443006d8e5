#pragma once
// The host's text types: UTF-16 and UTF-8 strings over the small-block allocator,
// with conversions between them and case folding.
#include <string>
#include <string_view>

#include "nuvcore/utility/SmallBlockAllocator.h"

namespace nuvcore::utility {

using UTF16String = std::basic_string<char16_t, std::char_traits<char16_t>, SmallBlockAllocator::Allocator<char16_t>>;
using UTF8String = std::basic_string<char8_t, std::char_traits<char8_t>, SmallBlockAllocator::Allocator<char8_t>>;

// Conversions replace ill-formed sequences (lone surrogates, bad UTF-8) with U+FFFD.
// All are pure functions, safe from any thread.
UTF8String UTF16to8(std::u16string_view text);
UTF16String UTF8to16(std::u8string_view text);
UTF16String UTF8to16(std::string_view text);
UTF16String ToUTF16(std::string_view utf8);   // same as UTF8to16, for plain std::string input
std::string ToStdString(std::u8string_view text);
std::string ToStdString(std::u16string_view text);  // UTF-16 to UTF-8 bytes in a std::string
UTF8String ToUTF8String(std::string_view bytes);

// Simple case folding (ASCII and Latin-1/Latin Extended/Greek/Cyrillic lower-casing),
// enough for comparing extensions and names case-blind.
UTF16String FoldCase(std::u16string_view text);

inline std::u16string_view View(const UTF16String& s) { return {s.data(), s.size()}; }
inline std::u8string_view View(const UTF8String& s) { return {s.data(), s.size()}; }

}  // namespace nuvcore::utility
