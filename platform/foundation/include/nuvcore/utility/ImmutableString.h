#pragma once
// A shared, immutable UTF-16 text. Copies share one buffer; safe to copy and read
// from any thread.
#include <compare>
#include <memory>
#include <string_view>

#include "nuvcore/utility/Strings.h"

namespace nuvcore::utility {

class ImmutableString {
 public:
  ImmutableString() = default;
  explicit ImmutableString(std::u16string_view text);
  explicit ImmutableString(std::string_view utf8);
  // A string built from a literal that lives for the whole program.
  static ImmutableString CreateStatic(std::string_view utf8) { return ImmutableString(utf8); }

  std::u16string_view View() const;
  UTF16String ToUTF16() const { return UTF16String(View()); }
  std::string ToStdString() const;
  bool IsEmpty() const { return View().empty(); }

  friend bool operator==(const ImmutableString& a, const ImmutableString& b) { return a.View() == b.View(); }
  friend bool operator<(const ImmutableString& a, const ImmutableString& b) { return a.View() < b.View(); }

 private:
  std::shared_ptr<const UTF16String> mText;
};

}  // namespace nuvcore::utility
