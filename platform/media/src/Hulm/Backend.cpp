/*
 * Hands out the process-wide back-end: the one last installed, even a null one, or, when none is,
 * an XML back-end made on first use and then shared.
 */
#include "Hulm/Backend.h"

#include <mutex>

#include "XmlBackend.h"

namespace Hulm {

namespace {

struct BackendSlot {
  std::mutex mutex;
  bool installed = false;  // SetBackend chose `backend`; else the XML back-end
  Zyl::InterfaceRef<IBackend> backend;
};

BackendSlot& Slot() {
  static BackendSlot slot;
  return slot;
}

Zyl::InterfaceRef<IBackend> XmlBackendForProcess() {
  static const Zyl::InterfaceRef<IBackend> backend = XmlBackend::Create();
  return backend;
}

}  // namespace

Zyl::InterfaceRef<IBackend> GetBackend() {
  {
    BackendSlot& slot = Slot();
    const std::lock_guard lock(slot.mutex);
    if (slot.installed) return slot.backend;
  }
  return XmlBackendForProcess();
}

void SetBackend(Zyl::InterfaceRef<IBackend> backend) {
  // Declared before the lock so that it is destroyed after it: the old back-end's reference is
  // then dropped with the mutex free, and its destructor may call back into these functions.
  Zyl::InterfaceRef<IBackend> previous;
  BackendSlot& slot = Slot();
  const std::lock_guard lock(slot.mutex);
  previous = std::exchange(slot.backend, std::move(backend));
  slot.installed = true;
}

void ResetBackend() {
  Zyl::InterfaceRef<IBackend> previous;
  BackendSlot& slot = Slot();
  const std::lock_guard lock(slot.mutex);
  previous = std::exchange(slot.backend, {});
  slot.installed = false;
}

}  // namespace Hulm
