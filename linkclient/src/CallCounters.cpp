/*
 * Keeps process-wide tallies of link calls: a total per operation, a total per request name, and a
 * gauge of calls whose callback has yet to run. The Count functions write them and CallCounters
 * reads them, through one static built on first use. Each call counted in flight needs exactly one
 * CountCallbackDone.
 */
#include "veyra/CallCounters.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "CallAccounting.h"

namespace veyra {
namespace {

struct Counters {
  std::atomic<std::uint64_t> calls[kOperationCount] = {};
  std::atomic<std::uint64_t> inFlight{0};
  std::mutex mutex;
  // std::less<> lets find take a string_view, so a std::string is built only when a name is first
  // counted.
  std::map<std::string, std::uint64_t, std::less<>> requests;
};

Counters& GetCounters() {
  static Counters counters;
  return counters;
}

}  // namespace

std::uint64_t CallCounters::Get(Operation operation) {
  return GetCounters().calls[static_cast<std::size_t>(operation)].load(std::memory_order_relaxed);
}

std::uint64_t CallCounters::GetRequest(std::string_view requestName) {
  auto& c = GetCounters();
  std::lock_guard lock(c.mutex);
  const auto it = c.requests.find(requestName);
  return it == c.requests.end() ? 0 : it->second;
}

// Acquire pairs with the decrement in CountCallbackDone, so whoever sees the drop also sees what
// that thread wrote before it.
std::uint64_t CallCounters::InFlight() { return GetCounters().inFlight.load(std::memory_order_acquire); }

// Leaves inFlight alone: pending calls still decrement it, and below zero the unsigned count would
// wrap.
void CallCounters::Reset() {
  auto& c = GetCounters();
  for (auto& count : c.calls) count.store(0, std::memory_order_relaxed);
  std::lock_guard lock(c.mutex);
  c.requests.clear();
}

void InitializeCallAccounting() { GetCounters(); }

void CountCall(Operation operation, std::string_view requestName) {
  auto& c = GetCounters();
  c.calls[static_cast<std::size_t>(operation)].fetch_add(1, std::memory_order_relaxed);
  c.inFlight.fetch_add(1, std::memory_order_acq_rel);
  if (operation != Operation::SendRequest) return;
  std::lock_guard lock(c.mutex);
  const auto it = c.requests.find(requestName);
  if (it == c.requests.end())
    c.requests.emplace(std::string(requestName), 1);
  else
    ++it->second;
}

void CountCallInFlight() { GetCounters().inFlight.fetch_add(1, std::memory_order_acq_rel); }

void CountOneWayCall(Operation operation) {
  GetCounters().calls[static_cast<std::size_t>(operation)].fetch_add(1, std::memory_order_relaxed);
}

void CountCallbackDone() { GetCounters().inFlight.fetch_sub(1, std::memory_order_acq_rel); }

}  // namespace veyra
