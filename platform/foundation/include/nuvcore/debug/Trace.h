#pragma once
// Trace output. Enabled categories and levels come from VEYRA_TRACE
// ("Category:level,Other:level"; a line is written when its level is at or below the
// category's level) and from SetTraceLevel. Lines go to standard error (when
// VEYRA_TRACE_STDERR is not 0) and to every installed sink. Thread-safe.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace nuvcore::debug {

// Bumped by every change of the enabled categories or of the sinks.
std::uint32_t TraceChangeCount();
bool TraceEnabled(std::string_view category, int level, bool checkParents);
void Trace(std::string_view line);

// The levels a VEYRA_TRACE text names: items split at ',' and ';', each
// "Category:level" with a non-empty category and a decimal level as strtol reads it
// (leading spaces and a sign allowed, nothing after the digits; beyond int's range held
// at its limits); a later item of the same category wins, other items are ignored.
// Pure; any thread.
std::map<std::string, int, std::less<>> TraceLevelsFromText(std::string_view text);

// Stand-in extensions for tests and tools.
void SetTraceLevel(std::string_view category, int level);  // level < 0 disables
using TraceSink = std::function<void(std::string_view line)>;
int AddTraceSink(TraceSink sink);  // answers a handle for RemoveTraceSink
void RemoveTraceSink(int handle);
void SetTraceToStandardError(bool on);

}  // namespace nuvcore::debug
