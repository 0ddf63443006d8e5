#pragma once
// Small readers and arithmetic the operation handlers share. Readers throw what the
// variant-tree readers throw for a malformed request. Pure; thread-safe.
#include <cstdint>
#include <string>

#include "nuvcore/serialization/Readers.h"
#include "nuvmediatypes/Time.h"

namespace veyra::renderserver {

inline std::string Utf8(const nuvcore::serialization::Variant& node) {
  return nuvcore::utility::ToStdString(nuvcore::utility::View(nuvcore::serialization::GetUTF8Text(node)));
}

// The request's "path", empty when it has none.
inline std::string PathIn(const nuvcore::serialization::Variant& body) {
  const nuvcore::serialization::Variant* path = nuvcore::serialization::FindInObject(body, u8"path");
  return path ? Utf8(*path) : std::string();
}

inline std::string FileName(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// floor(a x b) for two rationals, without overflow.
inline std::int64_t FloorProduct(const nuvmediatypes::RatioTime& a, const nuvmediatypes::RatioTime& b) {
  const __int128 numerator = static_cast<__int128>(a.numerator()) * b.numerator();
  const __int128 denominator = static_cast<__int128>(a.denominator()) * b.denominator();
  __int128 quotient = numerator / denominator;
  if ((numerator % denominator != 0) && ((numerator < 0) != (denominator < 0))) --quotient;
  return static_cast<std::int64_t>(quotient);
}

}  // namespace veyra::renderserver
