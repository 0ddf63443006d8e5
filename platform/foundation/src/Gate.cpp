/*
 * Blocks threads until a flag is opened, which then lets everyone through until Close, and numbers
 * threads.
 */
#include "nuvcore/threads/Gate.h"

#include <atomic>
#include <chrono>

#include "nuvcore/threads/RecursiveMutex.h"

namespace nuvcore::threads {

void Gate::Open() {
  {
    std::lock_guard lock(mMutex);
    mOpen = true;
  }
  mOpened.notify_all();
}

void Gate::Close() {
  std::lock_guard lock(mMutex);
  mOpen = false;
}

bool Gate::IsOpen() const {
  std::lock_guard lock(mMutex);
  return mOpen;
}

bool Gate::PassThrough(int milliseconds) {
  std::unique_lock lock(mMutex);
  // A negative time waits without limit; 0 only tests the gate.
  if (milliseconds < 0) {
    mOpened.wait(lock, [this] { return mOpen; });
    return true;
  }
  return mOpened.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return mOpen; });
}

std::uint64_t GetCurrentThreadID() {
  static std::atomic<std::uint64_t> next{1};
  // Each thread draws its number on its first call and keeps it; numbering starts at 1.
  thread_local const std::uint64_t id = next.fetch_add(1);
  return id;
}

}  // namespace nuvcore::threads
