/*
 * Turns one environment setting into the link's time limits, or keeps the default limits when it
 * is absent or unusable. LinkTimeLimits reads the environment on each call and reports a bad value
 * through WarnOnce.
 */
#include "linkwire/TimeLimits.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "nuvcore/config/SettingWarning.h"

namespace veyra::wire {
namespace {

constexpr long kMaxSettingMilliseconds = 3600000;

// Says a setting that cannot be used once per process and value, however many links
// read it.
void WarnOnce(const char* setting, const std::string& problem) {
  static std::mutex mutex;
  static std::set<std::string> said;
  {
    std::lock_guard lock(mutex);
    // insert reports false for a value already in the set, which ends the call; the lock is
    // released before the warning is issued.
    if (!said.insert(setting).second) return;
  }
  nuvcore::config::WarnAboutSetting("VEYRA_LINK_TIME_LIMIT_MS", setting, problem);
}

}  // namespace

TimeLimits LinkTimeLimitsFrom(const char* setting, std::string* problem) {
  if (!setting || !*setting) return {};
  long parsed = 0;
  const char* end = setting + std::strlen(setting);
  const auto [stop, error] = std::from_chars(setting, end, parsed);
  // Zero and negative numbers are refused as well as trailing characters, so "0", "-5" and "5s"
  // all keep the defaults.
  if (error != std::errc() || stop != end || parsed < 1 || parsed > kMaxSettingMilliseconds) {
    if (problem)
      *problem = "is not a whole number of milliseconds from 1 to " + std::to_string(kMaxSettingMilliseconds) +
                 "; the link keeps its own time limits";
    return {};
  }
  const std::chrono::milliseconds limit(parsed);
  // One setting replaces all four limits: "5000" makes each of them five seconds.
  return TimeLimits{limit, limit, limit, limit};
}

TimeLimits LinkTimeLimits() {
  const char* setting = std::getenv("VEYRA_LINK_TIME_LIMIT_MS");
  std::string problem;
  const TimeLimits limits = LinkTimeLimitsFrom(setting, &problem);
  if (!problem.empty()) WarnOnce(setting, problem);
  return limits;
}

}  // namespace veyra::wire
