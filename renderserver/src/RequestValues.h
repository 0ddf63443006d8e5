#pragma once
// Small helpers and arithmetic the operation handlers share. Pure; thread-safe.
#include <cstdint>
#include <string>

#include "nuvmediatypes/Time.h"

namespace veyra::renderserver {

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
