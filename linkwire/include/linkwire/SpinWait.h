#pragma once
// How a link thread that has just finished its work waits for the next: it stays
// awake a moment, polling, before it sleeps. Waking a sleeping thread costs tens of
// microseconds (more on a virtual machine, and the thread may wake on another core,
// away from the block it just painted); a frame asked for right after the last one
// is then taken at once, on the same core. Polling yields the processor between
// looks, so a busy machine runs its other threads meanwhile.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

namespace veyra::wire {

inline constexpr long kDefaultSpinMicroseconds = 100;
// A larger setting is taken as this: a link thread never polls for long.
inline constexpr long kMaxSpinMicroseconds = 10000;

// How long a link thread polls before it sleeps: VEYRA_LINK_SPIN_US microseconds,
// else 100; none when the process may use one processor only (UsableProcessors), where
// polling only keeps the sender waiting.
// Read once per process.
std::chrono::microseconds SpinBudget();
// The budget for a VEYRA_LINK_SPIN_US of `setting` (null when unset) for a process that
// may use `processors`; a setting that is not a whole number from 0 leaves the default, one
// above the most gives the most, and either writes what is wrong and what is done
// instead into `problem` when given (SpinBudget says it on standard error).
std::chrono::microseconds SpinBudgetFrom(const char* setting, long processors, std::string* problem = nullptr);

// Polls `ready` until it answers true or `budget` has passed; answers its last answer.
template <class Ready>
bool SpinUntil(Ready&& ready, std::chrono::microseconds budget) {
  if (budget.count() <= 0) return ready();
  const auto end = std::chrono::steady_clock::now() + budget;
  for (;;) {
    if (ready()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::yield();
  }
}

// A worker of a task queue guarded by `lock`'s mutex, done with a task and finding the
// queue empty: polls `queued` (the queue's length, kept beside it for this) with the lock
// released, counted in `polling` meanwhile so that a task posted then is left to it,
// and returns with the lock held again.
inline void PollQueueUnlocked(std::unique_lock<std::mutex>& lock, std::size_t& polling,
                              const std::atomic<std::size_t>& queued, std::chrono::microseconds budget) {
  ++polling;
  lock.unlock();
  SpinUntil([&queued] { return queued.load(std::memory_order_acquire) > 0; }, budget);
  lock.lock();
  --polling;
}

}  // namespace veyra::wire
