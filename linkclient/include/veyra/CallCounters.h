#pragma once
// Process-wide counters of link-client calls, for tests: every call of an operation is
// counted when it is made, before fault injection decides its answer. Thread-safe.
#include <cstdint>
#include <string_view>

#include "linkwire/Operation.h"

namespace veyra {

class CallCounters {
 public:
  // Calls of the operation since the last Reset.
  static std::uint64_t Get(Operation operation);
  // SendRequest calls with this request name since the last Reset.
  static std::uint64_t GetRequest(std::string_view requestName);
  // Calls that are still waiting for their callback (any operation).
  static std::uint64_t InFlight();
  // Sets every counter (except InFlight) to 0.
  static void Reset();
};

}  // namespace veyra
