/*
 * Keeps one process-wide table of the faults to inject per operation, together with injected block
 * mapping errors and the answers held back for later. The FaultInjection methods fill and empty
 * it; the free functions consult it. DecideFault and TakeBlockMappingFault use up counts, while
 * the two pending checks only look. HoldAnswer adds to the held list and wakes WaitForHeld, and
 * ReleaseHeld empties that list. All of this state is guarded by the registry's single mutex.
 */
#include "veyra/FaultInjection.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

#include "Connection.h"
#include "FaultRegistry.h"

namespace veyra {
namespace {

struct Registry {
  std::mutex mutex;
  std::condition_variable heldChanged;
  std::vector<Fault> faults[kOperationCount];
  // Weak, so that a held answer does not keep its connection alive. The entry of a connection that
  // has gone still counts in HeldCount until ReleaseHeld takes it.
  std::vector<std::pair<std::weak_ptr<Connection>, std::uint64_t>> held;
  std::uint32_t failedMappings = 0;
  int mappingError = 0;
  std::size_t mappingLimit = 0;
  // Zero means that no limit applies, whatever mappingLimit holds.
  int mappingLimitError = 0;
};

Registry& GetRegistry() {
  static Registry registry;
  return registry;
}

std::size_t Index(Operation operation) { return static_cast<std::size_t>(operation); }

}  // namespace

void FaultInjection::Add(Operation operation, Fault fault) {
  auto& r = GetRegistry();
  std::lock_guard lock(r.mutex);
  r.faults[Index(operation)].push_back(std::move(fault));
}

void FaultInjection::Set(Operation operation, Fault fault) {
  auto& r = GetRegistry();
  std::lock_guard lock(r.mutex);
  r.faults[Index(operation)].assign(1, std::move(fault));
}

void FaultInjection::Clear(Operation operation) {
  auto& r = GetRegistry();
  std::lock_guard lock(r.mutex);
  r.faults[Index(operation)].clear();
}

// Held answers stay held. Zeroing the limit's error is enough to lift the limit, since
// TakeBlockMappingFault then returns 0 on either side of it.
void FaultInjection::ClearAll() {
  auto& r = GetRegistry();
  std::lock_guard lock(r.mutex);
  for (auto& faults : r.faults) faults.clear();
  r.failedMappings = 0;
  r.mappingLimitError = 0;
}

void FaultInjection::FailBlockMappings(std::uint32_t count, int errorNumber) {
  auto& r = GetRegistry();
  std::lock_guard lock(r.mutex);
  // Without an error there is nothing to inject, so the count is dropped too; otherwise
  // BlockMappingFaultsPending would report failures that amount to 0.
  r.failedMappings = errorNumber != 0 ? count : 0;
  r.mappingError = errorNumber;
}

void FaultInjection::LimitBlockMappings(std::size_t mapped, int errorNumber) {
  auto& r = GetRegistry();
  std::lock_guard lock(r.mutex);
  r.mappingLimit = mapped;
  r.mappingLimitError = errorNumber;
}

int TakeBlockMappingFault(std::size_t mappedNow) {
  auto& r = GetRegistry();
  std::lock_guard lock(r.mutex);
  if (r.failedMappings != 0) {
    --r.failedMappings;
    return r.mappingError;
  }
  // With a limit of 2, the mappings made while 0 or 1 blocks are mapped pass, and one made while 2
  // are mapped gets the error.
  return mappedNow >= r.mappingLimit ? r.mappingLimitError : 0;
}

std::size_t FaultInjection::ReleaseHeld() {
  auto& r = GetRegistry();
  std::vector<std::pair<std::weak_ptr<Connection>, std::uint64_t>> held;
  {
    std::lock_guard lock(r.mutex);
    // Taken out under the lock but delivered without it, so a delivery that comes back to this
    // registry does not deadlock. Answers held meanwhile wait for the next release.
    held.swap(r.held);
  }
  std::size_t released = 0;
  for (auto& [weak, callID] : held)
    if (const auto connection = weak.lock()) released += connection->ReleaseParked(callID) ? 1 : 0;
  return released;
}

std::size_t FaultInjection::HeldCount() {
  auto& r = GetRegistry();
  std::lock_guard lock(r.mutex);
  return r.held.size();
}

void FaultInjection::WaitForHeld(std::size_t count) {
  auto& r = GetRegistry();
  std::unique_lock lock(r.mutex);
  r.heldChanged.wait(lock, [&] { return r.held.size() >= count; });
}

FaultDecision DecideFault(Operation operation, std::string_view requestName) {
  auto& r = GetRegistry();
  std::lock_guard lock(r.mutex);
  // Faults are tried in the order they were added. One with skip 1 and times 2 lets its first
  // matching call pass, applies to the second and third, and from the fourth on leaves calls to
  // the faults behind it.
  for (Fault& fault : r.faults[Index(operation)]) {
    if (!fault.requestName.empty() && fault.requestName != requestName) continue;
    if (fault.skip > 0) {
      --fault.skip;
      // A skipped call ends the search, so faults further down neither apply to it nor count it.
      return {};
    }
    if (fault.times == 0) continue;
    // A negative count is never lowered, so such a fault applies without end.
    if (fault.times > 0) --fault.times;
    return {true, fault};
  }
  return {};
}

bool FaultsPending(Operation operation) {
  auto& r = GetRegistry();
  std::lock_guard lock(r.mutex);
  const auto& faults = r.faults[Index(operation)];
  return std::any_of(faults.begin(), faults.end(), [](const Fault& fault) { return fault.skip > 0 || fault.times != 0; });
}

bool BlockMappingFaultsPending() {
  auto& r = GetRegistry();
  std::lock_guard lock(r.mutex);
  return r.failedMappings != 0 || r.mappingLimitError != 0;
}

void HoldAnswer(std::weak_ptr<Connection> connection, std::uint64_t callID) {
  auto& r = GetRegistry();
  std::lock_guard lock(r.mutex);
  r.held.emplace_back(std::move(connection), callID);
  r.heldChanged.notify_all();
}

}  // namespace veyra
