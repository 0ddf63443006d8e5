#pragma once
// The client side of the call counters. Thread-safe.
#include <string_view>

#include "linkwire/Operation.h"

namespace veyra {

// Makes the counters, so that they outlive whoever calls this first from a
// constructor (static destruction runs in reverse).
void InitializeCallAccounting();
// Counts a call that has a callback and marks it in flight.
void CountCall(Operation operation, std::string_view requestName);
// Counts a call in flight, not as a call of its operation (one the link client makes
// of its own).
void CountCallInFlight();
// Counts a call without a callback.
void CountOneWayCall(Operation operation);
// Marks a call's callback as run.
void CountCallbackDone();

}  // namespace veyra
