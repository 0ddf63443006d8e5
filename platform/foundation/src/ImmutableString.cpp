/*
 * Converts text to UTF-16 once, at construction, and serves views into the shared buffer, valid
 * while some copy holds it.
 */
#include "nuvcore/utility/ImmutableString.h"

namespace nuvcore::utility {

ImmutableString::ImmutableString(std::u16string_view text) : mText(std::make_shared<const UTF16String>(text)) {}
ImmutableString::ImmutableString(std::string_view utf8) : mText(std::make_shared<const UTF16String>(utility::ToUTF16(utf8))) {}

std::u16string_view ImmutableString::View() const {
  // A default-constructed string has no buffer and reads as empty text.
  return mText ? std::u16string_view(mText->data(), mText->size()) : std::u16string_view{};
}

std::string ImmutableString::ToStdString() const { return utility::ToStdString(View()); }

}  // namespace nuvcore::utility
