/*
 * Decides how long the link polls, from an environment setting and the number of usable
 * processors. SpinBudgetFrom makes the decision and describes an unusable setting, while
 * SpinBudget reads the environment, issues the warning and keeps the answer for the process.
 */
#include "linkwire/SpinWait.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

#include "nuvcore/config/SettingWarning.h"
#include "nuvcore/threads/UsableProcessors.h"

namespace veyra::wire {

std::chrono::microseconds SpinBudgetFrom(const char* setting, long processors, std::string* problem) {
  const auto say = [problem](const std::string& text) {
    if (problem) *problem = text;
  };
  // With a single processor, polling would only hold back the thread being waited for; the setting
  // is not even parsed.
  if (processors <= 1) return std::chrono::microseconds(0);
  if (!setting || !*setting) return std::chrono::microseconds(kDefaultSpinMicroseconds);
  long parsed = 0;
  const char* end = setting + std::strlen(setting);
  const auto [stop, error] = std::from_chars(setting, end, parsed);
  const std::string most = "; the link polls for " + std::to_string(kMaxSpinMicroseconds) + " µs, the most";
  // A number too large for long still counts as a number, so it gets the maximum and not the
  // default. The end check keeps digits followed by other characters out of this case.
  if (error == std::errc::result_out_of_range && stop == end && *setting != '-') {
    say("is more than " + std::to_string(kMaxSpinMicroseconds) + most);
    return std::chrono::microseconds(kMaxSpinMicroseconds);
  }
  // Parsing must consume the whole text: "50us" stops at the "u" and gets the default.
  if (error != std::errc() || stop != end || parsed < 0) {
    say("is not a whole number of microseconds from 0 to " + std::to_string(kMaxSpinMicroseconds) +
        "; the link polls for " + std::to_string(kDefaultSpinMicroseconds) + " µs, the default");
    return std::chrono::microseconds(kDefaultSpinMicroseconds);
  }
  if (parsed > kMaxSpinMicroseconds) say("is more than " + std::to_string(kMaxSpinMicroseconds) + most);
  return std::chrono::microseconds(parsed < kMaxSpinMicroseconds ? parsed : kMaxSpinMicroseconds);
}

std::chrono::microseconds SpinBudget() {
  // Computed once, on first use, so later changes to the environment have no effect and the
  // warning appears at most once.
  static const std::chrono::microseconds budget = [] {
    const char* setting = std::getenv("VEYRA_LINK_SPIN_US");
    std::string problem;
    const auto chosen = SpinBudgetFrom(setting, static_cast<long>(nuvcore::threads::UsableProcessors()), &problem);
    if (!problem.empty()) nuvcore::config::WarnAboutSetting("VEYRA_LINK_SPIN_US", setting, problem);
    return chosen;
  }();
  return budget;
}

}  // namespace veyra::wire
