#pragma once
// How a host tells whoever keeps idle shared-memory blocks for it (the link client's
// connections, for their render servers' block pools) that it let go of the frames it
// had cached, so that idle blocks are given back rather than kept for later frames.
// The host's frame cache announces it when it is emptied. Stand-in extension.
// Thread-safe; listeners run on the announcing thread, after the lock is released, so
// a listener may still run once just after its subscription went: it holds what it
// uses by weak reference.
#include <functional>

namespace xlane {

class IdleBlockRelease {
 public:
  using Listener = std::function<void()>;

  // A listener's registration, removed when it goes. Move-only.
  class Subscription {
   public:
    Subscription() = default;
    Subscription(Subscription&& other) noexcept : mHandle(other.mHandle) { other.mHandle = 0; }
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription();

   private:
    friend class IdleBlockRelease;
    explicit Subscription(int handle) : mHandle(handle) {}
    int mHandle = 0;
  };

  // Any thread. An empty listener is not registered.
  static Subscription Subscribe(Listener listener);
  // Runs every registered listener. Any thread.
  static void Announce();
};

}  // namespace xlane
