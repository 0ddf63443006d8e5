#pragma once
// The named capsule parameter values of a Vitrel render: an ordered map from a
// parameter name to a typed value. A value type; not thread-safe for writing.
// Options share it through a shared pointer, so fill it before handing it over
// and treat it as immutable afterwards.
#include <cstddef>
#include <cstdint>
#include <map>
#include <variant>

#include "nuvcore/utility/ImmutableString.h"
#include "nuvcore/utility/Strings.h"

namespace veyra {

// One capsule parameter value: a type number and either a UTF-16 text or a float.
// Type 0 carries a text, type 1 a float; any other type carries an empty text.
struct CapsuleParamValue {
  static constexpr std::uint32_t kTypeText = 0;
  static constexpr std::uint32_t kTypeFloat = 1;

  std::uint32_t type = kTypeText;
  std::variant<nuvcore::utility::UTF16String, float> value;

  friend bool operator==(const CapsuleParamValue&, const CapsuleParamValue&) = default;
};

class CapsuleParamValues {
 public:
  using Map = std::map<nuvcore::utility::ImmutableString, CapsuleParamValue>;

  // Adds an entry. A name already present keeps its first value: answers false and
  // changes nothing.
  bool Add(const nuvcore::utility::ImmutableString& name, CapsuleParamValue value);
  // The value of a name, or null when absent.
  const CapsuleParamValue* Find(const nuvcore::utility::ImmutableString& name) const;
  const Map& GetValues() const { return mValues; }
  std::size_t Size() const { return mValues.size(); }
  bool IsEmpty() const { return mValues.empty(); }

  friend bool operator==(const CapsuleParamValues&, const CapsuleParamValues&) = default;

 private:
  Map mValues;
};

}  // namespace veyra
