/*
 * Reads single JSON values of a project model into times, rates, pixel formats, aspect ratios,
 * identifiers and plain numbers, with range checks. Each reader takes `where`, the place of the
 * value in the document, and a rejected value ends in a ModelError that starts with it; nested
 * readers extend it, as in ".ticks". Times and rates may come as integers, floats or "N/D" text,
 * and each form becomes a RatioTime before the common range check. No state is kept between calls.
 */
#include "ModelValues.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "renderserver/Limits.h"

namespace veyra::renderserver {

using nlohmann::json;
using nuvmediatypes::RatioTime;

void ThrowModelError(const std::string& where, const std::string& what) { throw ModelError(where + ": " + what); }

namespace {

std::int64_t ParseInt(std::string_view text, const std::string& where) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so the end must be compared too: "12x"
  // parses as 12 but is refused here. Leading blanks and a '+' are refused as well.
  if (error != std::errc() || end != text.data() + text.size() || text.empty())
    ThrowModelError(where, "\"" + std::string(text) + "\" is not an integer or \"N/D\" fraction");
  return value;
}

RatioTime ParseFraction(const std::string& text, const std::string& where) {
  const auto slash = text.find('/');
  // Without a slash, substr(0, npos) takes the whole text and the denominator stays 1. Only the
  // first slash splits, so "1/2/3" fails when "2/3" is read as an integer.
  const std::int64_t numerator = ParseInt(std::string_view(text).substr(0, slash), where);
  std::int64_t denominator = 1;
  if (slash != std::string::npos) denominator = ParseInt(std::string_view(text).substr(slash + 1), where);
  // Tested before MakeRatioTime so that a failure there can be blamed on the numerator in the next
  // message.
  if (denominator <= 0) ThrowModelError(where, "the denominator of \"" + text + "\" must be more than 0");
  const auto time = nuvmediatypes::MakeRatioTime(numerator, denominator);
  if (!time) ThrowModelError(where, "the numerator of \"" + text + "\" must be more than " + std::to_string(std::numeric_limits<std::int64_t>::min()));
  return *time;
}

// Doubles become a fraction over 1000000 (times round to ticks separately).
RatioTime FromDouble(double value) { return RatioTime(static_cast<std::int64_t>(std::llround(value * 1e6)), 1000000); }

// The accepted span of times, stated in every time error.
[[noreturn]] void ThrowTimeOutOfRange(const nlohmann::json& value, const std::string& where) {
  ThrowModelError(where, value.dump() + " is outside -" + std::to_string(kMaxSeconds) + " to " + std::to_string(kMaxSeconds) +
                             " seconds (30 days either way)");
}

void CheckSeconds(const RatioTime& seconds, const nlohmann::json& value, const std::string& where) {
  if (seconds > RatioTime(kMaxSeconds) || seconds < RatioTime(-kMaxSeconds)) ThrowTimeOutOfRange(value, where);
}

}  // namespace

std::int64_t ToTicks(const RatioTime& seconds) { return nuvmediatypes::RatioTimeToTime(seconds).Get(); }

RatioTime ReadTime(const json& value, const std::string& where) {
  RatioTime seconds;
  if (value.is_number_integer()) {
    // Must come before the signed conversion: 18446744073709551615 would otherwise turn into -1
    // and pass as a valid time. Negative integers skip this test and are held to the lower limit
    // by CheckSeconds.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(kMaxSeconds)) ThrowTimeOutOfRange(value, where);
    seconds = RatioTime(value.get<std::int64_t>());
  } else if (value.is_number_float()) {
    const double d = value.get<double>();
    // Infinity, NaN and huge values have to be gone before llround, whose result is unspecified
    // when it does not fit.
    if (!std::isfinite(d) || std::fabs(d) > double(kMaxSeconds)) ThrowTimeOutOfRange(value, where);
    // A float lands on the nearest whole tick, while "N/D" text keeps its exact fraction:
    // "1001/24000" is not rounded here.
    seconds = RatioTime(static_cast<std::int64_t>(std::llround(d * double(nuvmediatypes::kTicksPerSecond))),
                        nuvmediatypes::kTicksPerSecond);
  } else if (value.is_string()) {
    seconds = ParseFraction(value.get<std::string>(), where);
  } else if (value.is_object() && value.contains("ticks")) {
    const std::int64_t ticks = ReadInteger(value.at("ticks"), where + ".ticks", -kMaxSeconds * nuvmediatypes::kTicksPerSecond,
                                           kMaxSeconds * nuvmediatypes::kTicksPerSecond);
    seconds = RatioTime(ticks, nuvmediatypes::kTicksPerSecond);
  } else {
    ThrowModelError(where, "expected a time: integer seconds, \"N/D\" text, a number or {\"ticks\": N}");
  }
  // For "N/D" text this is the only range check; the other forms have been limited at least in
  // part above.
  CheckSeconds(seconds, value, where);
  return seconds;
}

RatioTime ReadRate(const json& value, const std::string& where, std::int64_t maximum) {
  const RatioTime minimum(1, 1000);
  // The same range for every form, so 0 and "1/1001" are told what 0.5 and "1/1000" pass.
  const auto range = [&] { return value.dump() + " is outside 1/1000 to " + std::to_string(maximum); };
  RatioTime rate;
  if (value.is_number_integer()) {
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(maximum)) ThrowModelError(where, range());
    rate = RatioTime(value.get<std::int64_t>());
  } else if (value.is_number_float()) {
    const double d = value.get<double>();
    // A coarse bound that only keeps the rounding in FromDouble within range. With a maximum of
    // 100, 100.5 passes here and is refused by the exact comparison below.
    if (!std::isfinite(d) || std::fabs(d) > double(maximum) + 1.0) ThrowModelError(where, range());
    rate = FromDouble(d);
  } else if (value.is_string()) {
    rate = ParseFraction(value.get<std::string>(), where);
  } else {
    ThrowModelError(where, "expected a rate: integer, \"N/D\" text or number");
  }
  // Also catches floats that round to nothing: 0.0000001 becomes 0/1000000. A float of 0.0005
  // becomes 500/1000000, which is above 0 but fails the minimum of 1/1000 on the next line.
  if (rate <= RatioTime(0)) ThrowModelError(where, "a rate must be more than 0; " + range());
  if (rate > RatioTime(maximum) || rate < minimum) ThrowModelError(where, range());
  return rate;
}

nuvmediatypes::PixelFormat ReadPixelFormat(const json& value, const std::string& where) {
  // Shared by the bare form and the "fourcc" member, with `at` naming whichever is being read.
  // Text is taken as four characters and never as a number, so "32" is refused while the integer
  // 32 is accepted.
  const auto code = [&](const json& v, const std::string& at) -> std::uint32_t {
    if (v.is_string()) {
      const std::string& text = v.get_ref<const std::string&>();
      if (text.size() != 4) ThrowModelError(at, "a four-character code needs exactly 4 characters");
      return nuvmediatypes::MakeFourCC(text[0], text[1], text[2], text[3]);
    }
    return static_cast<std::uint32_t>(ReadInteger(v, at, 0, 0xFFFFFFFFLL));
  };
  if (value.is_object()) {
    if (!value.contains("fourcc")) ThrowModelError(where, "a pixel format object needs \"fourcc\"");
    nuvmediatypes::PixelFormat format{code(value.at("fourcc"), where + ".fourcc"), nuvmediatypes::kPixelFormatProperties_Default};
    if (value.contains("properties"))
      format.properties = static_cast<std::uint32_t>(ReadInteger(value.at("properties"), where + ".properties", 0, 0xFFFFFFFFLL));
    return format;
  }
  return {code(value, where), nuvmediatypes::kPixelFormatProperties_Default};
}

nuvmediatypes::PixelAspectRatio ReadAspectRatio(const json& value, const std::string& where) {
  RatioTime ratio;
  if (value.is_array()) {
    if (value.size() != 2) ThrowModelError(where, "an aspect ratio array needs [N, D]");
    ratio = RatioTime(ReadInteger(value[0], where + "[0]", 1, 1000000), ReadInteger(value[1], where + "[1]", 1, 1000000));
  } else {
    // A single value follows the rules of a rate, so it must lie between 1/1000 and 100; 1.5 is
    // read as 1500000/1000000.
    ratio = ReadRate(value, where, 100);
  }
  // The range of the ratio does not limit its terms: "2147483648/2147483647" is close to 1 and
  // passes ReadRate, but its numerator does not fit the 32-bit field.
  if (ratio.numerator() > INT32_MAX || ratio.denominator() > INT32_MAX) ThrowModelError(where, "aspect ratio out of range");
  return {static_cast<std::int32_t>(ratio.numerator()), static_cast<std::int32_t>(ratio.denominator())};
}

nuvcore::utility::Guid ReadGuid(const json& value, const std::string& where) {
  // The view stays valid because ReadString returns a reference into `value`, not a temporary. It
  // also throws for anything but text, so the message below can fetch the string without a further
  // check.
  const auto parsed = nuvcore::utility::Guid::Parse(std::string_view(ReadString(value, where)));
  if (!parsed) ThrowModelError(where, "\"" + value.get<std::string>() + "\" is not an identifier (8-4-4-4-12 hexadecimal digits)");
  return *parsed;
}

std::int64_t ReadInteger(const json& value, const std::string& where, std::int64_t minimum, std::int64_t maximum) {
  if (!value.is_number_integer()) {
    if (value.is_number_float()) {
      const double d = value.get<double>();
      // A float with a whole value counts as an integer: 3.0 gives 3. One with a fraction or
      // outside the limits falls through to "expected an integer".
      if (std::isfinite(d) && d == std::floor(d) && d >= double(minimum) && d <= double(maximum)) return static_cast<std::int64_t>(d);
    }
    ThrowModelError(where, "expected an integer");
  }
  // Values above INT64_MAX would turn negative in the conversion below and be compared wrongly
  // with the limits.
  if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(INT64_MAX)) ThrowModelError(where, "integer out of range");
  const std::int64_t v = value.get<std::int64_t>();
  if (v < minimum || v > maximum)
    ThrowModelError(where, std::to_string(v) + " is outside " + std::to_string(minimum) + " to " + std::to_string(maximum));
  return v;
}

double ReadNumber(const json& value, const std::string& where, double minimum, double maximum) {
  if (!value.is_number()) ThrowModelError(where, "expected a number");
  const double v = value.get<double>();
  // NaN compares false with both limits, so only the isfinite test stops it.
  if (!std::isfinite(v) || v < minimum || v > maximum)
    ThrowModelError(where, "a number outside " + std::to_string(minimum) + " to " + std::to_string(maximum));
  return v;
}

bool ReadBool(const json& value, const std::string& where) {
  if (!value.is_boolean()) ThrowModelError(where, "expected true or false");
  return value.get<bool>();
}

// The reference points into `value` and lasts only while that JSON value exists unchanged; copy
// the text to keep it longer.
const std::string& ReadString(const json& value, const std::string& where) {
  if (!value.is_string()) ThrowModelError(where, "expected a text");
  return value.get_ref<const std::string&>();
}

}  // namespace veyra::renderserver
