#pragma once
// A re-entrant mutex. Lock/Unlock as the host spells them, lock/unlock so that
// std::lock_guard and std::unique_lock work with it.
#include <cstdint>
#include <mutex>

namespace nuvcore::threads {

class RecursiveMutex {
 public:
  void Lock() { mMutex.lock(); }
  void Unlock() { mMutex.unlock(); }
  bool TryLock() { return mMutex.try_lock(); }
  void lock() { Lock(); }
  void unlock() { Unlock(); }
  bool try_lock() { return TryLock(); }

 private:
  std::recursive_mutex mMutex;
};

using ScopedLock = std::lock_guard<RecursiveMutex>;

// A small number that names the calling thread in trace lines; stable for the thread's life.
std::uint64_t GetCurrentThreadID();

}  // namespace nuvcore::threads
