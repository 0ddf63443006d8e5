/*
 * Turns the text of time options into host ticks and ticks back into text. A slash selects exact
 * integer arithmetic for fractions; other text is parsed as a double. Both ways share one limit of
 * a billion seconds either way, beyond which the caller gets nothing or a saturated value. The
 * span reader checks that both options are present before it converts either.
 */
#include "TimeSpanOptions.h"

#include <cmath>
#include <iomanip>
#include <sstream>

#include "HostError.h"

namespace veyrahost {
namespace {

constexpr std::int64_t kTicksPerSecond = 705600000;
constexpr std::int64_t kMaxSeconds = 1000000000;

nuvmediatypes::TickTime SecondsOption(const Arguments& arguments, const std::string& option) {
  // The option must be present, since its value is dereferenced unchecked; TimeSpanOptions makes
  // sure of that.
  const std::string text = *arguments.Value(option);
  const auto ticks = SecondsInTicks(text);
  if (!ticks)
    throw UsageError("option --" + option + " needs " + kSecondsForms + " (at most 1e9 either way), not \"" + text + "\"");
  return nuvmediatypes::TickTime(*ticks);
}

// Lies above the limit of about 7.06e17 ticks, so it can't be mistaken for an accepted time, yet
// still fits in 64 bits.
constexpr std::int64_t kSaturated = 9000000000000000000;

std::optional<std::int64_t> Within(__int128 ticks, bool saturate) {
  const __int128 most = static_cast<__int128>(kMaxSeconds) * kTicksPerSecond;
  if (ticks <= most && ticks >= -most) return static_cast<std::int64_t>(ticks);
  if (!saturate) return std::nullopt;
  return ticks > 0 ? kSaturated : -kSaturated;
}

// N/D seconds in ticks, rounded to the nearest (halves away from zero).
std::optional<std::int64_t> FractionInTicks(std::string_view text, std::size_t slash, bool saturate) {
  const auto numerator = Arguments::ParseNumber<std::int64_t>(text.substr(0, slash));
  const auto denominator = Arguments::ParseNumber<std::int64_t>(text.substr(slash + 1));
  // The denominator must be positive, so a minus sign belongs to the numerator: -1/2 is taken,
  // 1/-2 is not.
  if (!numerator || !denominator || *denominator <= 0) return std::nullopt;
  // Multiplying first keeps the result exact, and 128 bits hold the product of any 64-bit
  // numerator. 1001/24 becomes 29,429,400,000 ticks with no remainder.
  const __int128 ticks = static_cast<__int128>(*numerator) * kTicksPerSecond;
  const __int128 whole = ticks / *denominator;
  const __int128 rest = ticks % *denominator;
  // The remainder has the numerator's sign, so the correction moves away from zero: 1/1411200000
  // is half a tick and gives 1, and its negative gives -1.
  return Within(whole + (2 * (rest < 0 ? -rest : rest) >= *denominator ? (rest < 0 ? -1 : 1) : 0), saturate);
}

}  // namespace

std::optional<std::int64_t> SecondsInTicks(std::string_view text, bool saturate) {
  if (const auto slash = text.find('/'); slash != std::string_view::npos) return FractionInTicks(text, slash, saturate);
  const auto seconds = Arguments::ParseNumber<double>(text);
  if (!seconds || !std::isfinite(*seconds)) return std::nullopt;
  // Handled before llround, whose result is unspecified when it doesn't fit. Passing the saturated
  // value makes Within apply the same choice as for fractions.
  if (std::fabs(*seconds) > double(kMaxSeconds)) return Within(*seconds > 0 ? kSaturated : -kSaturated, saturate);
  return std::llround(*seconds * double(kTicksPerSecond));
}

std::optional<TimeSpan> TimeSpanOptions(const Arguments& arguments, const std::string& command) {
  const bool from = arguments.Value("from").has_value(), to = arguments.Value("to").has_value();
  if (!from && !to) return std::nullopt;
  if (from != to) throw UsageError(command + " needs both --from and --to, or neither");
  const TimeSpan span{SecondsOption(arguments, "from"), SecondsOption(arguments, "to")};
  // Equal times pass, so a span may be empty.
  if (span.to < span.from)
    throw UsageError("--to " + *arguments.Value("to") + " lies before --from " + *arguments.Value("from"));
  return span;
}

std::string SecondsText(nuvmediatypes::TickTime time) {
  std::ostringstream out;
  out << std::setprecision(10) << time.ToSeconds() << " s";
  return out.str();
}

}  // namespace veyrahost
