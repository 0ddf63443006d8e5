#include "nuvcore/debug/Trace.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

namespace nuvcore::debug {
namespace {

struct TraceState {
  std::mutex mutex;
  std::map<std::string, int, std::less<>> levels;
  std::map<int, TraceSink> sinks;
  int nextSink = 1;
  bool toStandardError = true;
  std::atomic<std::uint32_t> changeCount{1};

  TraceState() {
    if (const char* flag = std::getenv("VEYRA_TRACE_STDERR")) toStandardError = std::string(flag) != "0";
    const char* spec = std::getenv("VEYRA_TRACE");
    if (!spec) return;
    std::string text(spec);
    std::size_t start = 0;
    while (start <= text.size()) {
      const std::size_t end = text.find_first_of(",;", start);
      const std::string item = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
      const std::size_t colon = item.find(':');
      if (colon != std::string::npos && colon > 0) {
        char* stop = nullptr;
        const long level = std::strtol(item.c_str() + colon + 1, &stop, 10);
        if (stop && *stop == '\0' && stop != item.c_str() + colon + 1) levels[item.substr(0, colon)] = static_cast<int>(level);
      }
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
};

TraceState& State() {
  static TraceState state;
  return state;
}

}  // namespace

std::uint32_t TraceChangeCount() { return State().changeCount.load(std::memory_order_acquire); }

bool TraceEnabled(std::string_view category, int level, bool) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  const auto it = s.levels.find(category);
  return it != s.levels.end() && level <= it->second;
}

void Trace(std::string_view line) {
  auto& s = State();
  std::map<int, TraceSink> sinks;
  bool toStandardError = false;
  {
    std::lock_guard lock(s.mutex);
    sinks = s.sinks;
    toStandardError = s.toStandardError;
  }
  if (toStandardError) std::fwrite(line.data(), 1, line.size(), stderr);
  for (auto& [handle, sink] : sinks) sink(line);
}

void SetTraceLevel(std::string_view category, int level) {
  auto& s = State();
  {
    std::lock_guard lock(s.mutex);
    if (level < 0)
      s.levels.erase(std::string(category));
    else
      s.levels[std::string(category)] = level;
  }
  s.changeCount.fetch_add(1, std::memory_order_acq_rel);
}

int AddTraceSink(TraceSink sink) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  const int handle = s.nextSink++;
  s.sinks.emplace(handle, std::move(sink));
  s.changeCount.fetch_add(1, std::memory_order_acq_rel);
  return handle;
}

void RemoveTraceSink(int handle) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  s.sinks.erase(handle);
  s.changeCount.fetch_add(1, std::memory_order_acq_rel);
}

void SetTraceToStandardError(bool on) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  s.toStandardError = on;
}

}  // namespace nuvcore::debug
