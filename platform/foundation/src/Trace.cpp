/*
 * Writes trace lines to standard error and to registered sinks, filtered by a level per category.
 * The process-wide state is built on first use from two environment variables and can be changed
 * later through the setters. TraceLine checks the level, adds a prefix and passes the line to
 * Trace, which writes whatever it gets without a level check. A mutex guards the settings, but
 * output happens after it is released, on a copy of the sink list. The atomic change count tells
 * callers that levels or sinks have changed.
 */
#include "nuvcore/debug/Trace.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "nuvcore/config/SettingWarning.h"
#include "nuvcore/utility/NearestNames.h"

namespace nuvcore::debug {
namespace {

struct TraceState {
  std::mutex mutex;
  std::map<std::string, int, std::less<>> levels;
  // Shared with the lines being written to them, so that a sink removed is not called
  // any more once RemoveTraceSink returns.
  std::map<int, std::shared_ptr<const TraceSink>> sinks;
  // Handles count up and are not reused after a removal.
  int nextSink = 1;
  bool toStandardError = true;
  std::atomic<std::uint32_t> changeCount{1};

  // Runs while the static in State() is being initialized. Warnings therefore go straight to
  // standard error: Trace would call State() again before its initialization has finished.
  TraceState() {
    if (const char* flag = std::getenv("VEYRA_TRACE_STDERR")) toStandardError = ToStandardError(flag);
    if (const char* spec = std::getenv("VEYRA_TRACE")) {
      std::vector<std::string> refused;
      levels = TraceLevelsFromText(spec, &refused);
      // Said whatever VEYRA_TRACE_STDERR asks: a setting that does nothing must not pass unseen.
      for (const std::string& item : refused) std::fprintf(stderr, "VEYRA_TRACE: %s; the item is ignored\n", item.c_str());
      // The level of an unknown category stays set; this just warns.
      for (const auto& [category, level] : levels) WarnAboutCategory(category);
    }
  }

  // VEYRA_TRACE_STDERR: 0, off, no or false keep trace lines off standard error; 1, on,
  // yes, true or nothing keep them on; other text is said and keeps them on.
  static bool ToStandardError(std::string_view flag) {
    // The comparison is exact, so "OFF" matches neither list and gets the warning below.
    for (const char* off : {"0", "off", "no", "false"})
      if (flag == off) return false;
    for (const char* on : {"", "1", "on", "yes", "true"})
      if (flag == on) return true;
    config::WarnAboutSetting("VEYRA_TRACE_STDERR", flag, "is neither 0 nor 1; trace lines go to standard error");
    return true;
  }

  // A category that nothing of this tree traces under is most likely misspelt.
  static void WarnAboutCategory(const std::string& category) {
    static const std::vector<std::string> kCategories{"VeyraMedia", "VeyraLink", "VeyraRenderServer", "Hulm"};
    if (std::find(kCategories.begin(), kCategories.end(), category) != kCategories.end()) return;
    const std::string guess = utility::DidYouMean(utility::NearestNames(category, kCategories));
    const std::string line = "VEYRA_TRACE: " + category +
                             ": no lines are traced under this category (the categories are VeyraMedia, VeyraLink, "
                             "VeyraRenderServer and Hulm)" +
                             (guess.empty() ? "" : "; " + guess) + "\n";
    std::fputs(line.c_str(), stderr);
  }
};

TraceState& State() {
  static TraceState state;
  return state;
}

}  // namespace

// Reads items such as "VeyraLink:3,Hulm:1", separated by commas or semicolons. A bad item is
// reported through refused, which may be null, and the others still count. When a category is
// repeated, its last valid level wins.
std::map<std::string, int, std::less<>> TraceLevelsFromText(std::string_view text, std::vector<std::string>* refused) {
  std::map<std::string, int, std::less<>> levels;
  const auto refuse = [&](std::string_view item, const std::string& why) {
    if (refused) refused->push_back(std::string(item) + ": " + why);
  };
  std::size_t start = 0;
  // With start equal to the size, after a trailing separator, the item is empty and is passed over
  // without a report.
  while (start <= text.size()) {
    const std::size_t end = text.find_first_of(",;", start);
    const std::string_view item = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // The first colon splits the item, so "A:B:3" is refused because "B:3" is not a number.
    const std::size_t colon = item.find(':');
    if (colon != std::string_view::npos && colon > 0) {
      const std::string digits(item.substr(colon + 1));
      char* stop = nullptr;
      // strtol sets errno on overflow but does not clear it on success, so an old value would look
      // like a failure.
      errno = 0;
      const long level = std::strtol(digits.c_str(), &stop, 10);
      if (!stop || *stop != '\0' || stop == digits.c_str())
        refuse(item, "the level is not a whole number");
      else if (errno == ERANGE || level < INT_MIN || level > INT_MAX)
        refuse(item, "the level is outside " + std::to_string(INT_MIN) + " to " + std::to_string(INT_MAX));
      else
        levels[std::string(item.substr(0, colon))] = static_cast<int>(level);
    } else if (!item.empty()) {
      // Also reached by an item such as ":3", which has no category.
      refuse(item, "expected Category:level");
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return levels;
}

std::uint32_t TraceChangeCount() { return State().changeCount.load(std::memory_order_acquire); }

// A category set to 3 passes levels up to 3 and stops 4. One without an entry is off at every
// level. The last argument has no effect.
bool TraceEnabled(std::string_view category, int level, bool) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  const auto it = s.levels.find(category);
  return it != s.levels.end() && level <= it->second;
}

// The copied shared pointers keep the sinks alive during the calls, and RemoveTraceSink waits for
// these copies to go. Since the mutex is free by then, a sink may itself trace or change settings.
void Trace(std::string_view line) {
  auto& s = State();
  std::map<int, std::shared_ptr<const TraceSink>> sinks;
  bool toStandardError = false;
  {
    std::lock_guard lock(s.mutex);
    sinks = s.sinks;
    toStandardError = s.toStandardError;
  }
  // Written by length, as a string_view need not end in a NUL.
  if (toStandardError) std::fwrite(line.data(), 1, line.size(), stderr);
  for (const auto& [handle, sink] : sinks) (*sink)(line);
}

std::string TraceLinePrefix(std::string_view category, int level) {
  return "<" + std::string(category) + "> <" + std::to_string(level) + "> ";
}

void TraceLine(std::string_view category, int level, std::string_view text) {
  if (!TraceEnabled(category, level, true)) return;
  Trace(TraceLinePrefix(category, level) + std::string(text) + "\r\n");
}

void SetTraceLevel(std::string_view category, int level) {
  auto& s = State();
  {
    std::lock_guard lock(s.mutex);
    // A negative level removes the entry, which turns the category off.
    if (level < 0)
      s.levels.erase(std::string(category));
    else
      s.levels[std::string(category)] = level;
  }
  // Raised after the new level is stored, so a caller that sees the new count also finds the new
  // level.
  s.changeCount.fetch_add(1, std::memory_order_acq_rel);
}

int AddTraceSink(TraceSink sink) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  const int handle = s.nextSink++;
  s.sinks.emplace(handle, std::make_shared<const TraceSink>(std::move(sink)));
  s.changeCount.fetch_add(1, std::memory_order_acq_rel);
  return handle;
}

// Must be called from outside the sink being removed, because it waits until running calls to that
// sink have ended. An unknown handle changes nothing.
void RemoveTraceSink(int handle) {
  auto& s = State();
  // A weak pointer, so that this function does not itself keep the sink alive and wait forever.
  std::weak_ptr<const TraceSink> removed;
  {
    std::lock_guard lock(s.mutex);
    const auto it = s.sinks.find(handle);
    if (it == s.sinks.end()) return;
    removed = it->second;
    s.sinks.erase(it);
    s.changeCount.fetch_add(1, std::memory_order_acq_rel);
  }
  // Lines being written to it on other threads end first: its owner may go next.
  while (!removed.expired()) std::this_thread::yield();
}

// A Trace call that has already copied the flag finishes with the old value.
void SetTraceToStandardError(bool on) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  s.toStandardError = on;
}

bool TraceToStandardError() {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  return s.toStandardError;
}

}  // namespace nuvcore::debug
