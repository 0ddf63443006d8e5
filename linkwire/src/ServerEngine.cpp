/*
 * Keeps one process-wide engine in a mutex-guarded slot, which registration replaces and lookup
 * shares.
 */
#include "linkwire/ServerEngine.h"

#include <mutex>

namespace veyra::wire {
namespace {

struct ServerSlot {
  std::mutex mutex;
  std::shared_ptr<ServerEngine> server;
};

ServerSlot& Slot() {
  static ServerSlot slot;
  return slot;
}

}  // namespace

void RegisterInProcessEngine(std::shared_ptr<ServerEngine> server) {
  auto& slot = Slot();
  std::lock_guard lock(slot.mutex);
  slot.server = std::move(server);
}

std::shared_ptr<ServerEngine> RegisteredInProcessEngine() {
  auto& slot = Slot();
  std::lock_guard lock(slot.mutex);
  // The pointer is copied under the lock, so the caller's engine survives a later replacement.
  return slot.server;
}

}  // namespace veyra::wire
