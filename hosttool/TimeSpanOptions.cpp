/*
 * Turns a command's optional pair of span ends into tick times, and tick times back into text for
 * printing. Equal ends are accepted and give an empty span.
 */
#include "TimeSpanOptions.h"

#include <cmath>
#include <iomanip>
#include <sstream>

#include "HostError.h"

namespace veyrahost {
namespace {

constexpr double kTicksPerSecond = 705600000.0;
// At this bound the product is about 7.06e17 ticks, well inside the signed 64-bit range that
// llround returns, so the conversion cannot overflow.
constexpr double kMaxSeconds = 1e9;

nuvmediatypes::TickTime SecondsOption(const Arguments& arguments, const std::string& option) {
  // Dereferenced unchecked: TimeSpanOptions calls this only once both options are known to be
  // present.
  const std::string text = *arguments.Value(option);
  const auto seconds = Arguments::ParseNumber<double>(text);
  if (!seconds || !std::isfinite(*seconds) || std::fabs(*seconds) > kMaxSeconds)
    throw UsageError("option --" + option + " needs a number of seconds (at most 1e9 either way), not \"" + text + "\"");
  return nuvmediatypes::TickTime(std::llround(*seconds * kTicksPerSecond));
}

}  // namespace

std::optional<TimeSpan> TimeSpanOptions(const Arguments& arguments, const std::string& command) {
  const bool from = arguments.Value("from").has_value(), to = arguments.Value("to").has_value();
  if (!from && !to) return std::nullopt;
  if (from != to) throw UsageError(command + " needs both --from and --to, or neither");
  const TimeSpan span{SecondsOption(arguments, "from"), SecondsOption(arguments, "to")};
  if (span.to < span.from) throw UsageError(command + ": --to lies before --from");
  return span;
}

std::string SecondsText(nuvmediatypes::TickTime time) {
  std::ostringstream out;
  out << std::setprecision(10) << time.ToSeconds() << " s";
  return out.str();
}

}  // namespace veyrahost
