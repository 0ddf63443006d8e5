/*
 * Checks the thread primitives: a gate that blocks passers while closed, a mutex its owner may
 * lock again, and thread identifiers. PassThrough(0) asks without waiting, while -1 waits until
 * the gate opens. Helper threads are joined before their final results are read.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "nuvcore/threads/Gate.h"
#include "nuvcore/threads/RecursiveMutex.h"

namespace {

using nuvcore::threads::Gate;

TEST(GateTest, ClosedGateHoldsAPasserUntilOpened) {
  Gate gate(false);
  EXPECT_FALSE(gate.IsOpen());
  EXPECT_FALSE(gate.PassThrough(0));
  std::atomic<bool> passed{false};
  std::jthread passer([&] {
    gate.PassThrough(-1);
    passed = true;
  });
  EXPECT_FALSE(passed);
  gate.Open();
  passer.join();
  EXPECT_TRUE(passed);
}

TEST(GateTest, OpenGateStaysOpenForEveryPasserUntilClosed) {
  Gate gate(false);
  gate.Open();
  std::vector<std::jthread> passers;
  // Passing does not use up the opening: all four get through, and so does the later call.
  for (int i = 0; i < 4; ++i) passers.emplace_back([&] { EXPECT_TRUE(gate.PassThrough(-1)); });
  for (auto& t : passers) t.join();
  EXPECT_TRUE(gate.PassThrough(0));
  gate.Close();
  EXPECT_FALSE(gate.PassThrough(0));
}

TEST(GateTest, OpenedBeforeTheWaitIsNotMissed) {
  Gate gate(false);
  std::jthread opener([&] { gate.Open(); });
  // The join puts Open wholly before the wait, so the gate must remember its state and not merely
  // wake those already waiting.
  opener.join();
  EXPECT_TRUE(gate.PassThrough(-1));
}

TEST(RecursiveMutexTest, SameThreadMayLockAgainOtherThreadsWait) {
  nuvcore::threads::RecursiveMutex mutex;
  mutex.Lock();
  mutex.Lock();
  // Starts as true so that the check below proves the other thread's attempt ran and failed.
  std::atomic<bool> otherGot{true};
  std::jthread other([&] { otherGot = mutex.TryLock(); });
  other.join();
  EXPECT_FALSE(otherGot);
  // Two locks need two unlocks; after only one the mutex would still be held.
  mutex.Unlock();
  mutex.Unlock();
  std::jthread again([&] {
    otherGot = mutex.TryLock();
    // The thread that took the mutex has to give it back, before it ends.
    if (otherGot) mutex.Unlock();
  });
  again.join();
  EXPECT_TRUE(otherGot);
}

TEST(ThreadIDTest, StablePerThreadAndDistinctAcrossThreads) {
  const auto mine = nuvcore::threads::GetCurrentThreadID();
  EXPECT_EQ(mine, nuvcore::threads::GetCurrentThreadID());
  std::uint64_t other = 0;
  std::jthread t([&] { other = nuvcore::threads::GetCurrentThreadID(); });
  t.join();
  EXPECT_NE(mine, other);
}

}  // namespace
