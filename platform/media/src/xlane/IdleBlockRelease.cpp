/*
 * Keeps a process-wide list of listeners and calls them on Announce. Subscribe hands out a
 * subscription that owns the entry through its handle, and destroying or overwriting it removes
 * the listener.
 */
#include "xlane/IdleBlockRelease.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace xlane {
namespace {

struct Listeners {
  std::mutex mutex;
  std::map<int, std::shared_ptr<const IdleBlockRelease::Listener>> listeners;
  int next = 1;
};

Listeners& Registry() {
  // Never destroyed: subscriptions of static objects may go after static destruction began.
  static Listeners& registry = *new Listeners;
  return registry;
}

void Remove(int handle) {
  // Handles count from 1, so 0 marks a subscription that owns nothing, such as one moved from.
  if (handle == 0) return;
  Listeners& registry = Registry();
  // Declared before the lock so that it is destroyed after the unlock: a listener's captured
  // objects may run code that comes back to this registry.
  std::shared_ptr<const IdleBlockRelease::Listener> removed;
  std::lock_guard lock(registry.mutex);
  const auto it = registry.listeners.find(handle);
  if (it == registry.listeners.end()) return;
  removed = std::move(it->second);
  registry.listeners.erase(it);
}

}  // namespace

IdleBlockRelease::Subscription& IdleBlockRelease::Subscription::operator=(Subscription&& other) noexcept {
  if (this == &other) return *this;
  Remove(mHandle);
  mHandle = other.mHandle;
  other.mHandle = 0;
  return *this;
}

IdleBlockRelease::Subscription::~Subscription() { Remove(mHandle); }

IdleBlockRelease::Subscription IdleBlockRelease::Subscribe(Listener listener) {
  if (!listener) return Subscription();
  Listeners& registry = Registry();
  std::lock_guard lock(registry.mutex);
  const int handle = registry.next++;
  registry.listeners.emplace(handle, std::make_shared<const Listener>(std::move(listener)));
  return Subscription(handle);
}

void IdleBlockRelease::Announce() {
  std::vector<std::shared_ptr<const Listener>> listeners;
  {
    Listeners& registry = Registry();
    std::lock_guard lock(registry.mutex);
    for (const auto& [handle, listener] : registry.listeners) listeners.push_back(listener);
  }
  // Called outside the lock, so a listener may subscribe or unsubscribe. The copied pointers keep
  // each one alive through its call.
  for (const auto& listener : listeners) (*listener)();
}

}  // namespace xlane
