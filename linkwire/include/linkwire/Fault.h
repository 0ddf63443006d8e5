#pragma once
// One injected fault: what an operation answers instead of its real result.
// A value type.
#include <cstdint>
#include <string>
#include <utility>

#include "linkwire/ConnectionStatus.h"

namespace veyra {

struct Fault {
  enum class Action : std::int32_t {
    // Answer `status` (with empty results) without reaching the server.
    kStatus,
    // Answer status 0 with an empty result: an empty pointer, an empty block, false,
    // an empty text (SendRequest: a reply object without "value").
    kEmpty,
    // Reach the server, then hold the real answer: for `delayMilliseconds`, or, when
    // that is negative, until FaultInjection::ReleaseHeld (or the object's or the
    // client's end, which answer with their failure status).
    kLate,
  };

  Action action = Action::kStatus;
  ConnectionStatus status = kConnectionStatus_Failed;  // for kStatus; 0 is taken as kConnectionStatus_Failed
  std::int32_t delayMilliseconds = -1;                 // for kLate
  std::uint32_t skip = 0;                              // matching calls let through before the fault applies
  std::int32_t times = -1;                             // matching calls it applies to after that; -1 every one
  std::string requestName;                             // SendRequest only: the request's name; empty matches all

  static Fault Status(ConnectionStatus status) {
    Fault fault;
    fault.status = status;
    return fault;
  }
  static Fault Empty() {
    Fault fault;
    fault.action = Action::kEmpty;
    return fault;
  }
  static Fault Late(std::int32_t delayMilliseconds = -1) {
    Fault fault;
    fault.action = Action::kLate;
    fault.delayMilliseconds = delayMilliseconds;
    return fault;
  }
  Fault& Skip(std::uint32_t calls) { skip = calls; return *this; }
  Fault& Times(std::int32_t calls) { times = calls; return *this; }
  Fault& ForRequest(std::string name) { requestName = std::move(name); return *this; }
};

}  // namespace veyra
