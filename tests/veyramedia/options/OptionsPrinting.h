/*
 * Turns render options and capsule values into readable text; the overloads stand in namespace
 * veyra so that argument-dependent lookup finds them.
 */
#pragma once
// Lets GoogleTest show render options by their JSON text in failure messages.
#include <ostream>

#include "linkwire/VitrelRenderOptions.h"
#include "nuvcore/utility/Strings.h"

namespace veyra {

inline void PrintTo(const VitrelRenderOptions& options, std::ostream* out) {
  *out << nuvcore::utility::ToStdString(nuvcore::utility::View(options.AsString()))
       << (options.GetCapsuleParamValues() ? "" : " (no capsule values)");
}

inline void PrintTo(const CapsuleParamValue& value, std::ostream* out) {
  *out << "type " << value.type << ": ";
  // get_if yields null unless the value holds text; otherwise it must be a float, or std::get
  // would throw.
  if (const auto* text = std::get_if<nuvcore::utility::UTF16String>(&value.value)) {
    *out << '"' << nuvcore::utility::ToStdString(nuvcore::utility::View(*text)) << '"';
  } else {
    *out << std::get<float>(value.value);
  }
}

}  // namespace veyra
