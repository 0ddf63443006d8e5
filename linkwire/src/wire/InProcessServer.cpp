/*
 * Holds one process-wide server behind a mutex; registering replaces it, and registering null
 * clears it.
 */
#include "veyra/wire/InProcessServer.h"

#include <mutex>

namespace veyra::wire {
namespace {

struct ServerSlot {
  std::mutex mutex;
  std::shared_ptr<InProcessServer> server;
};

ServerSlot& Slot() {
  static ServerSlot slot;
  return slot;
}

}  // namespace

void RegisterInProcessServer(std::shared_ptr<InProcessServer> server) {
  auto& slot = Slot();
  std::lock_guard lock(slot.mutex);
  slot.server = std::move(server);
}

std::shared_ptr<InProcessServer> RegisteredInProcessServer() {
  auto& slot = Slot();
  std::lock_guard lock(slot.mutex);
  // The copy is made under the lock and keeps the server alive after a replacement.
  return slot.server;
}

}  // namespace veyra::wire
