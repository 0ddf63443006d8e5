/*
 * Reports broken contracts and raises configuration errors as exceptions. ContractViolation first
 * traces the condition and its place, then throws an Error through ThrowError. Callers can
 * therefore rely on it not returning normally.
 */
#include "nuvcore/config/Error.h"

#include <fstream>
#include <string>

#include "nuvcore/debug/Trace.h"

namespace nuvcore::config {

// The flag and the four replacement values are not carried into the exception.
void ThrowError(std::int32_t code, const std::string& key, std::int32_t category, std::int32_t number, bool,
                const ReplacementValue&, const ReplacementValue&, const ReplacementValue&, const ReplacementValue&) {
  throw Error(code, key, category, number);
}

}  // namespace nuvcore::config

namespace nuvcore::debug {

bool BreakAfterContractDialog(const char* condition, const char* file, const char* function, int line) {
  Trace(std::string("Contract violation: ") + condition + " in " + function + " (" + file + ":" +
        std::to_string(line) + ")\r\n");
  // False tells ContractViolation to go straight on to the throw.
  return false;
}

bool IsDebuggerAttached() {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word) {
    // The kernel gives the tracing process's ID here, 0 for none; an unreadable file also answers
    // false.
    if (word == "TracerPid:") {
      int pid = 0;
      status >> pid;
      return pid != 0;
    }
  }
  return false;
}

void ContractViolation(const char* condition, const char* file, const char* function, int line) {
  if (BreakAfterContractDialog(condition, file, function, line) && IsDebuggerAttached()) __builtin_trap();
  config::ThrowError(0, config::kContractViolationKey, 105, 25, true, {}, {}, {}, {});
}

}  // namespace nuvcore::debug
