#pragma once
// Times on the command line: seconds as a decimal number ("1.5", "-2", "1e3") or a
// fraction "N/D" ("1001/24"), the forms link project files take, turned into host ticks
// (705,600,000 per second, to the nearest tick); and the --from S --to S options of the
// commands that ask about a span of a clip. Single-threaded.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Arguments.h"
#include "nuvmediatypes/Time.h"

namespace veyrahost {

// The text's seconds in ticks; nothing for other text, and for a time beyond +-10^9 s
// unless `saturate` (then the nearest of +-9e18 ticks, far beyond any clip).
std::optional<std::int64_t> SecondsInTicks(std::string_view text, bool saturate = false);
// What a seconds option takes, for its usage errors.
inline constexpr const char* kSecondsForms = "a number of seconds such as 1.5 or 1001/24";

struct TimeSpan {
  nuvmediatypes::TickTime from;
  nuvmediatypes::TickTime to;
};

// Both options, or neither (then nothing). A UsageError for only one of them, for text
// that is not a number of seconds, for a time beyond +-10^9 s and for --to before --from.
std::optional<TimeSpan> TimeSpanOptions(const Arguments& arguments, const std::string& command);

// "1.5 s": seconds to ten significant digits.
std::string SecondsText(nuvmediatypes::TickTime time);

}  // namespace veyrahost
