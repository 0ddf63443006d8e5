#pragma once
// Reading the values of a JSON link project (times, rates, pixel formats, aspect
// ratios, identifiers) with the member's path in every error. Thread-safe.
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "nuvcore/utility/Guid.h"
#include "nuvmediatypes/Time.h"
#include "nuvmediatypes/VideoTypes.h"

namespace veyra::renderserver {

// A project file error; what() names the member and what was wrong.
class ModelError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

[[noreturn]] void ThrowModelError(const std::string& where, const std::string& what);

// A time: integer seconds, "N/D" or "N" text, a decimal number of seconds (rounded to
// the nearest tick), or {"ticks": N}. At most kMaxSeconds either way.
nuvmediatypes::RatioTime ReadTime(const nlohmann::json& value, const std::string& where);
// A rate in frames (or samples) per second: integer, "N/D" text or decimal number;
// from 1/1000 to `maximum`; every range error states that span.
nuvmediatypes::RatioTime ReadRate(const nlohmann::json& value, const std::string& where, std::int64_t maximum);
// "BGRA" (four characters, default properties), an integer code, or
// {"fourcc": "BGRA" | integer, "properties": integer}.
nuvmediatypes::PixelFormat ReadPixelFormat(const nlohmann::json& value, const std::string& where);
// A number, "N/D" text or [N, D], more than 0.
nuvmediatypes::PixelAspectRatio ReadAspectRatio(const nlohmann::json& value, const std::string& where);
nuvcore::utility::Guid ReadGuid(const nlohmann::json& value, const std::string& where);
// Integers within [minimum, maximum].
std::int64_t ReadInteger(const nlohmann::json& value, const std::string& where, std::int64_t minimum, std::int64_t maximum);
double ReadNumber(const nlohmann::json& value, const std::string& where, double minimum, double maximum);
bool ReadBool(const nlohmann::json& value, const std::string& where);
const std::string& ReadString(const nlohmann::json& value, const std::string& where);

// Seconds to ticks, rounded to the nearest tick.
std::int64_t ToTicks(const nuvmediatypes::RatioTime& seconds);

}  // namespace veyra::renderserver
