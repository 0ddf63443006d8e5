#pragma once
// Waits in tests and fakes end: each waits at most kWaitLimit and then fails the test
// with a sentence saying what it waited for, so that a fault shows as a failure, never
// as a hung test binary. The limit only turns a hang into a failure: what works is
// there long before it.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "Zyl/Allocator.h"
#include "nuvcore/threads/Gate.h"

namespace testwait {

inline constexpr std::chrono::seconds kWaitLimit{10};

// Waits on `changed` (with `lock` held) until `done()`; after the limit adds a failure
// "waited 10 s for <what()>" and answers false. what() is read under the lock, so it can
// say how far things got ("2 of 3 renders").
template <class Mutex, class Done, class What>
bool WaitFor(std::condition_variable& changed, std::unique_lock<Mutex>& lock, Done done, What what) {
  if (changed.wait_for(lock, kWaitLimit, done)) return true;
  ADD_FAILURE() << "waited " << kWaitLimit.count() << " s for " << what();
  return false;
}

// Polls `done()` every millisecond until it holds; after the limit adds a failure
// naming `what` and answers false. For conditions that no condition variable announces.
template <class Done>
bool Until(Done done, const std::string& what) {
  const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ADD_FAILURE() << "waited " << kWaitLimit.count() << " s for " << what;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Waits until the foundation's live blocks are back to `before` (the objects of a test
// all gone); after the limit adds a failure saying how many are left and answers false.
// WaitForIdle is not enough: a socket reader runs an answer's callback itself, outside
// the callback pool, and the objects it holds go only when it returns.
inline bool BlocksBackTo(std::int64_t before, const std::string& what) {
  const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
  while (Zyl::Allocator::LiveBlockCount() != before) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ADD_FAILURE() << "waited " << kWaitLimit.count() << " s for the " << what << " to go: "
                    << Zyl::Allocator::LiveBlockCount() - before << " blocks left over";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Passes the gate, or after the limit adds a failure naming it and answers false.
inline bool PassThrough(nuvcore::threads::Gate& gate, const std::string& what) {
  if (gate.PassThrough(static_cast<int>(std::chrono::milliseconds(kWaitLimit).count()))) return true;
  ADD_FAILURE() << "waited " << kWaitLimit.count() << " s for " << what;
  return false;
}

}  // namespace testwait
