// Lanes on one worker pool: a client that queues much at once waits behind its own
// tasks, not in front of another client's; each lane keeps its own order; a lane alone
// uses as many threads as it may; a lane whose pool is gone drops what it is given.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "WaitLimit.h"
#include "linkwire/WorkLane.h"
#include "linkwire/WorkerPool.h"

namespace {

using veyra::wire::WorkerPool;
using veyra::wire::WorkLane;

WorkerPool::Settings OneThread() {
  return {.keptThreads = 1, .maxThreads = 1, .traceCategory = "WorkLaneTest", .thrownText = "a test task threw: "};
}

std::shared_ptr<WorkLane> LaneOn(WorkerPool& pool, std::size_t inPool) {
  return std::make_shared<WorkLane>(
      [&pool](std::function<void()> task) {
        pool.Post(std::move(task));
        return true;
      },
      inPool);
}

// What ran, in order, from any thread.
class Log {
 public:
  void Add(const std::string& entry) {
    std::lock_guard lock(mMutex);
    mEntries.push_back(entry);
  }
  std::vector<std::string> Entries() {
    std::lock_guard lock(mMutex);
    return mEntries;
  }

 private:
  std::mutex mMutex;
  std::vector<std::string> mEntries;
};

TEST(WorkLaneTest, AFloodWaitsBehindItsOwnTasksNotAnotherClients) {
  WorkerPool pool(OneThread());
  // The one thread is held until every task is posted, so that the order the pool
  // takes them in is the lanes' doing alone.
  std::atomic<bool> held{true};
  pool.Post([&held] {
    while (held.load()) std::this_thread::yield();
  });
  const auto flood = LaneOn(pool, 1);
  const auto other = LaneOn(pool, 1);
  Log log;
  constexpr int kFlood = 50;
  for (int i = 0; i < kFlood; ++i) flood->Post([&log, i] { log.Add("flood " + std::to_string(i)); });
  other->Post([&log] { log.Add("other"); });
  held = false;
  ASSERT_TRUE(testwait::Until([&] { return log.Entries().size() == kFlood + 1; }, "every task to run"));
  const auto entries = log.Entries();
  const auto at = std::find(entries.begin(), entries.end(), "other") - entries.begin();
  EXPECT_LE(at, 1) << "the other client's task waited behind " << at << " tasks of the flood";
  // The flood kept its own order.
  std::vector<std::string> flooded;
  for (const auto& entry : entries)
    if (entry != "other") flooded.push_back(entry);
  for (int i = 0; i < kFlood; ++i) EXPECT_EQ(flooded[static_cast<std::size_t>(i)], "flood " + std::to_string(i));
  pool.Stop();
}

TEST(WorkLaneTest, ALaneAloneRunsOnAsManyThreadsAsItMay) {
  WorkerPool pool({.keptThreads = 3, .maxThreads = 3, .traceCategory = "WorkLaneTest", .thrownText = "a test task threw: "});
  const auto lane = LaneOn(pool, 3);
  std::mutex mutex;
  std::condition_variable changed;
  int running = 0;
  bool open = false;
  for (int i = 0; i < 6; ++i)
    lane->Post([&] {
      std::unique_lock lock(mutex);
      ++running;
      changed.notify_all();
      changed.wait(lock, [&] { return open; });
    });
  {
    std::unique_lock lock(mutex);
    EXPECT_TRUE(testwait::WaitFor(changed, lock, [&] { return running == 3; }, [&] { return std::to_string(running) + " of 3 at once"; }));
    open = true;
    changed.notify_all();
  }
  pool.WaitForIdle();
  EXPECT_EQ(running, 6);
  pool.Stop();
}

// Posts from many threads while the lane's turns pass on: every task runs once.
TEST(WorkLaneTest, TasksPostedFromManyThreadsRunOnceEach) {
  WorkerPool pool({.keptThreads = 4, .maxThreads = 4, .traceCategory = "WorkLaneTest", .thrownText = "a test task threw: "});
  const auto lane = LaneOn(pool, 3);
  constexpr int kThreads = 6;
  constexpr int kEach = 2000;
  std::atomic<int> ran{0};
  {
    std::vector<std::jthread> posters;
    for (int t = 0; t < kThreads; ++t)
      posters.emplace_back([&] {
        for (int i = 0; i < kEach; ++i) lane->Post([&ran] { ran.fetch_add(1, std::memory_order_relaxed); });
      });
  }
  EXPECT_TRUE(testwait::Until([&] { return ran.load() == kThreads * kEach; }, "every posted task to run"));
  pool.WaitForIdle();
  EXPECT_EQ(ran.load(), kThreads * kEach);
  pool.Stop();
}

TEST(WorkLaneTest, ALaneWhosePoolIsGoneDropsItsTasks) {
  const auto lane = std::make_shared<WorkLane>([](std::function<void()>) { return false; }, 2);
  bool ran = false;
  lane->Post([&ran] { ran = true; });
  lane->Post([&ran] { ran = true; });
  EXPECT_FALSE(ran);
  // What a dropped task holds goes at once: a task may hold what holds the lane.
  const auto held = std::make_shared<int>(0);
  lane->Post([held] {});
  EXPECT_EQ(held.use_count(), 1);
}

}  // namespace
