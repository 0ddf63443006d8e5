#pragma once
// The client side of fault injection: decides, per call, whether a fault applies, and
// keeps the answers that kLate faults hold. Thread-safe.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "linkwire/Fault.h"
#include "linkwire/Operation.h"

namespace veyra {

class Connection;

struct FaultDecision {
  bool applies = false;
  Fault fault;
};

// Consumes one matching call of the first fault that matches.
FaultDecision DecideFault(Operation operation, std::string_view requestName);
// Whether a fault of `operation` would still apply to, or count, a later call; or, for
// blocks, whether a mapping failure is injected. Consumes nothing.
bool FaultsPending(Operation operation);
bool BlockMappingFaultsPending();
// The errno of an injected block mapping failure for the next mapping, or 0: a counted
// failure (consumed), else the mapping limit when `mappedNow` blocks are mapped here.
int TakeBlockMappingFault(std::size_t mappedNow);
// Records an answer held without delay, to be delivered by FaultInjection::ReleaseHeld.
void HoldAnswer(std::weak_ptr<Connection> connection, std::uint64_t callID);

}  // namespace veyra
