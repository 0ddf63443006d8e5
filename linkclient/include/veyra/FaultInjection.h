#pragma once
// Process-wide fault injection for the link client, for tests. Faults apply on the
// client side, to calls made after they are set, whatever the transport. A project
// file's "faults" object sets the same faults on the server side for that project
// (docs/link-project-format.md). All members are thread-safe.
#include <cstddef>
#include <cstdint>

#include "linkwire/Fault.h"
#include "linkwire/Operation.h"

namespace veyra {

class FaultInjection {
 public:
  // Adds a fault for an operation. Several faults of one operation are tried in the
  // order added; the first that matches a call (request name, skip, times) applies.
  static void Add(Operation operation, Fault fault);
  // Replaces every fault of the operation with this one.
  static void Set(Operation operation, Fault fault);
  static void Clear(Operation operation);
  // Makes the next `count` blocks that arrive with their descriptor fail to map in
  // this process, as if mmap had failed with `errorNumber` (ENOMEM: the mapping limit
  // reached), whatever the transport. Replaces an earlier setting.
  static void FailBlockMappings(std::uint32_t count, int errorNumber);
  // Makes every block that arrives with its descriptor fail to map in this process,
  // as if mmap had failed with `errorNumber`, while the link client holds `mapped` or
  // more blocks mapped here: a limit that giving back mapped blocks lifts, whatever the
  // transport. 0 for `errorNumber` removes it. Checked after FailBlockMappings.
  static void LimitBlockMappings(std::size_t mapped, int errorNumber);
  // Removes every fault, block mapping faults too; answers held by kLate faults stay
  // held until released.
  static void ClearAll();
  // Delivers every answer held by a kLate fault without delay; answers how many.
  static std::size_t ReleaseHeld();
  // The number of answers held now by kLate faults without delay.
  static std::size_t HeldCount();
  // Waits until at least `count` answers are held (their server answers have come).
  static void WaitForHeld(std::size_t count);
};

}  // namespace veyra
