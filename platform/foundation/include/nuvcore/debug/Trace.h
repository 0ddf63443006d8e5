#pragma once
// Trace output. Enabled categories and levels come from VEYRA_TRACE
// ("Category:level,Other:level"; a line is written when its level is at or below the
// category's level) and from SetTraceLevel. Lines go to standard error (unless
// VEYRA_TRACE_STDERR is 0, off, no or false) and to every installed sink. A VEYRA_TRACE
// category that nothing traces under, and a VEYRA_TRACE_STDERR of other text, are said
// on standard error when the settings are first read. Thread-safe.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace nuvcore::debug {

// Bumped by every change of the enabled categories or of the sinks.
std::uint32_t TraceChangeCount();
bool TraceEnabled(std::string_view category, int level, bool checkParents);
void Trace(std::string_view line);

// A trace line of the stand-ins, the link and the render server is
//   "<" category "> <" level "> " text "\r\n"
// (the plug-in's own lines put its thread before it). The line's start, for whoever
// writes or reads such lines. Pure; any thread.
std::string TraceLinePrefix(std::string_view category, int level);
// Writes the line of `text` when the category's level is enabled. Any thread.
void TraceLine(std::string_view category, int level, std::string_view text);

// The levels a VEYRA_TRACE text names: items split at ',' and ';', each
// "Category:level" with a non-empty category and a decimal level as strtol reads it
// (leading spaces and a sign allowed, nothing after the digits, within int's range); a
// later item of the same category wins. Other non-empty items are left out and, when
// `refused` is given, added to it with the reason ("VeyraMedia:99999999999: the level is
// outside ..."). At start-up the refused items of VEYRA_TRACE are written to standard
// error. Pure; any thread.
std::map<std::string, int, std::less<>> TraceLevelsFromText(std::string_view text,
                                                            std::vector<std::string>* refused = nullptr);

// Stand-in extensions for tests and tools.
void SetTraceLevel(std::string_view category, int level);  // level < 0 disables
using TraceSink = std::function<void(std::string_view line)>;
int AddTraceSink(TraceSink sink);  // answers a handle for RemoveTraceSink
// Once it returns the sink is called no more (a line being written to it on another
// thread ends first); not from within the sink.
void RemoveTraceSink(int handle);
void SetTraceToStandardError(bool on);
bool TraceToStandardError();

}  // namespace nuvcore::debug
