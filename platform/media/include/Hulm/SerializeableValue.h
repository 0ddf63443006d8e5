#pragma once
// A property value of the host's project model: nothing, a UTF-8 text or a boolean.
// A value type: one thread at a time per object.
#include <variant>

#include "nuvcore/utility/Strings.h"

namespace Hulm {

class SerializeableValue {
 public:
  SerializeableValue() = default;
  explicit SerializeableValue(nuvcore::utility::UTF8String text) : mValue(std::move(text)) {}
  explicit SerializeableValue(bool flag) : mValue(flag) {}

  bool IsEmpty() const { return std::holds_alternative<std::monostate>(mValue); }
  bool IsText() const { return std::holds_alternative<nuvcore::utility::UTF8String>(mValue); }
  bool IsBool() const { return std::holds_alternative<bool>(mValue); }
  // The text; empty for a value of another kind.
  nuvcore::utility::UTF8String GetText() const { return IsText() ? std::get<nuvcore::utility::UTF8String>(mValue) : u8""; }
  // The flag; false for a value of another kind.
  bool GetBool() const { return IsBool() && std::get<bool>(mValue); }

  friend bool operator==(const SerializeableValue&, const SerializeableValue&) = default;

 private:
  std::variant<std::monostate, nuvcore::utility::UTF8String, bool> mValue;
};

}  // namespace Hulm
