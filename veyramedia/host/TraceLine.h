#pragma once
// Trace lines of the plug-in, in category "VeyraMedia":
//
//   "<" thread id "> <VeyraMedia> <" level "> " message value "\r\n"
//
// for example "<3> <VeyraMedia> <10> Rendering frame at time 1234\r\n". Write them with
//
//   VEYRA_TRACE_LINE(10, "Rendering frame at time ", time);
//
// The value is written with its stream output (operator<<). Each use of the macro is a
// trace site with its own statics: the trace change count last seen and whether the
// level was enabled then. It asks nuvcore::debug::TraceEnabled("VeyraMedia", level,
// true) again only when nuvcore::debug::TraceChangeCount has changed, and builds the
// line only when the level is enabled. Any thread.
#include <atomic>
#include <cstdint>
#include <sstream>
#include <string_view>

#include "nuvcore/debug/Trace.h"
#include "nuvcore/threads/RecursiveMutex.h"

namespace VeyraMedia {

inline constexpr std::string_view kTraceCategory = "VeyraMedia";

// The cached enablement of one trace site. Thread-safe; a race only repeats the query.
class TraceSite {
 public:
  explicit TraceSite(int level) : mLevel(level) {}
  bool IsEnabled();

 private:
  const int mLevel;
  // 0 is never a change count, so the first call asks.
  std::atomic<std::uint32_t> mChangeCount{0};
  std::atomic<bool> mEnabled{false};
};

// Formats and writes one line, without asking whether the level is enabled.
template <class Value>
void WriteTraceLine(int level, std::string_view message, const Value& value) {
  std::ostringstream line;
  line << '<' << nuvcore::threads::GetCurrentThreadID() << "> " << nuvcore::debug::TraceLinePrefix(kTraceCategory, level) << message
       << value << "\r\n";
  nuvcore::debug::Trace(line.str());
}

}  // namespace VeyraMedia

#define VEYRA_TRACE_LINE(level, message, value)                                               \
  do {                                                                                        \
    static ::VeyraMedia::TraceSite veyraTraceSite_{level};                                    \
    if (veyraTraceSite_.IsEnabled()) ::VeyraMedia::WriteTraceLine((level), (message), value); \
  } while (0)
