#pragma once
// The --from S --to S options of the commands that ask about a span of a clip: decimal
// seconds, turned into host ticks (705,600,000 per second, to the nearest tick).
// Single-threaded.
#include <cstdint>
#include <optional>
#include <string>

#include "Arguments.h"
#include "nuvmediatypes/Time.h"

namespace veyrahost {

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
