#pragma once
// Trace output. Enabled categories and levels come from VEYRA_TRACE
// ("Category:level,Other:level"; a line is written when its level is at or below the
// category's level) and from SetTraceLevel. Lines go to standard error (when
// VEYRA_TRACE_STDERR is not 0) and to every installed sink. Thread-safe.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace nuvcore::debug {

// Bumped by every change of the enabled categories or of the sinks.
std::uint32_t TraceChangeCount();
bool TraceEnabled(std::string_view category, int level, bool checkParents);
void Trace(std::string_view line);

// Stand-in extensions for tests and tools.
void SetTraceLevel(std::string_view category, int level);  // level < 0 disables
using TraceSink = std::function<void(std::string_view line)>;
int AddTraceSink(TraceSink sink);  // answers a handle for RemoveTraceSink
void RemoveTraceSink(int handle);
void SetTraceToStandardError(bool on);

}  // namespace nuvcore::debug
