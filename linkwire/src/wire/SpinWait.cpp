/*
 * Decides how long a waiter polls before it goes to sleep. The environment setting and the number
 * of online processors are read on the first call, and the result holds for the rest of the
 * process.
 */
#include "veyra/wire/SpinWait.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "nuvcore/debug/Trace.h"

namespace veyra::wire {

std::chrono::microseconds SpinBudgetFrom(const char* setting, long processors) {
  // On a single processor polling would only keep the other side from running. A failed sysconf
  // gives -1 and ends here too.
  if (processors <= 1) return std::chrono::microseconds(0);
  if (!setting || !*setting) return std::chrono::microseconds(kDefaultSpinMicroseconds);
  long parsed = 0;
  const char* end = setting + std::strlen(setting);
  const auto [stop, error] = std::from_chars(setting, end, parsed);
  // A number too large for long, such as one of 30 digits, is still a valid wish for more and gets
  // the maximum.
  if (error == std::errc::result_out_of_range && stop == end && *setting != '-')
    return std::chrono::microseconds(kMaxSpinMicroseconds);
  // "50us" stops before the end and "-5" is negative; both get the default.
  if (error != std::errc() || stop != end || parsed < 0) {
    if (nuvcore::debug::TraceEnabled("VeyraLink", 0, true))
      nuvcore::debug::Trace(std::string("<VeyraLink> <0> VEYRA_LINK_SPIN_US=") + setting +
                            " is not a whole number of microseconds from 0; the link polls for " +
                            std::to_string(kDefaultSpinMicroseconds) + "\r\n");
    return std::chrono::microseconds(kDefaultSpinMicroseconds);
  }
  return std::chrono::microseconds(parsed < kMaxSpinMicroseconds ? parsed : kMaxSpinMicroseconds);
}

std::chrono::microseconds SpinBudget() {
  static const std::chrono::microseconds budget =
      SpinBudgetFrom(std::getenv("VEYRA_LINK_SPIN_US"), ::sysconf(_SC_NPROCESSORS_ONLN));
  return budget;
}

}  // namespace veyra::wire
