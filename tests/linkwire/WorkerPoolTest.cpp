// The worker pool of both sides of the link: it grows while every thread is busy, up to
// its limit, and shrinks back; work that comes one task after another stays on one
// thread; delayed tasks wait their delay except when the pool stops; Stop runs what is
// left and may come from the pool's own task; a thrown task is traced; a thread with a
// slot keeps the first task posted on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "ProcessResources.h"
#include "TraceCapture.h"
#include "WaitLimit.h"
#include "linkwire/WorkerPool.h"

namespace {

using namespace std::chrono_literals;
using veyra::wire::WorkerPool;

WorkerPool::Settings Sized(std::size_t kept, std::size_t max, std::chrono::milliseconds idleExit = 2s) {
  return {.keptThreads = kept, .maxThreads = max, .idleExit = idleExit, .traceCategory = "WorkerPoolTest", .thrownText = "a test task threw: "};
}

// Holds the tasks that wait on it until opened; counts who waits.
class Hold {
 public:
  void Wait() {
    std::unique_lock lock(mMutex);
    ++mWaiting;
    mPeak = std::max(mPeak, mWaiting);
    mThreads.insert(std::this_thread::get_id());
    mChanged.notify_all();
    mChanged.wait(lock, [this] { return mOpen; });
    --mWaiting;
  }
  void Open() {
    std::lock_guard lock(mMutex);
    mOpen = true;
    mChanged.notify_all();
  }
  bool WaitForWaiting(int count) {
    std::unique_lock lock(mMutex);
    return testwait::WaitFor(mChanged, lock, [&] { return mWaiting >= count; },
                             [&] { return std::to_string(mWaiting) + " of " + std::to_string(count) + " tasks running at once"; });
  }
  int Peak() {
    std::lock_guard lock(mMutex);
    return mPeak;
  }
  std::size_t Threads() {
    std::lock_guard lock(mMutex);
    return mThreads.size();
  }

 private:
  std::mutex mMutex;
  std::condition_variable mChanged;
  int mWaiting = 0;
  int mPeak = 0;
  bool mOpen = false;
  std::set<std::thread::id> mThreads;
};

TEST(WorkerPoolTest, GrowsWhileEveryThreadIsBusyUpToItsLimitAndShrinksBack) {
  Hold hold;
  std::size_t busy = 0;
  {
    WorkerPool pool(Sized(1, 3, 50ms));
    for (int i = 0; i < 5; ++i) pool.Post([&hold] { hold.Wait(); });
    ASSERT_TRUE(hold.WaitForWaiting(3));
    busy = processresources::Threads();
    hold.Open();
    pool.WaitForIdle();
    EXPECT_EQ(hold.Peak(), 3);
    EXPECT_EQ(hold.Threads(), 3u) << "one thread per busy task up to the limit; the tasks beyond it wait for a busy thread";
    // Idle threads above the one kept leave after 50 ms.
    testwait::Until([&] { return processresources::Threads() <= busy - 2; }, "the pool to shrink to the one thread it keeps");
  }
  // Joined threads leave /proc a moment after the join.
  testwait::Until([&] { return processresources::Threads() <= busy - 3; }, "the pool's threads to end when it goes");
}

TEST(WorkerPoolTest, ATaskGoesToTheThreadThatWentIdleLast) {
  // Without polling, so that every thread sleeps between the tasks: a thread that
  // polls takes a task before any sleeping one is woken.
  WorkerPool::Settings settings = Sized(4, 4);
  settings.pollBudget = 0us;
  WorkerPool pool(settings);
  Hold hold;
  for (int i = 0; i < 4; ++i) pool.Post([&hold] { hold.Wait(); });
  ASSERT_TRUE(hold.WaitForWaiting(4));
  hold.Open();
  pool.WaitForIdle();
  // Four threads sleep now; each task after the last goes to the one that just ran
  // (handing tasks round the idle threads would run five on each).
  std::set<std::thread::id> threads;
  for (int i = 0; i < 20; ++i) {
    std::thread::id ran;
    pool.Post([&ran] { ran = std::this_thread::get_id(); });
    pool.WaitForIdle();
    threads.insert(ran);
  }
  EXPECT_EQ(threads.size(), 1u) << "tasks one after another ran on " << threads.size() << " threads";
}

TEST(WorkerPoolTest, DelayedTasksWaitTheirDelayInTheOrderTheyAreDue) {
  WorkerPool pool(Sized(1, 2));
  std::mutex mutex;
  std::vector<int> order;
  const auto start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration firstAfter{};
  pool.PostAfter(80ms, [&] {
    std::lock_guard lock(mutex);
    order.push_back(2);
  });
  pool.PostAfter(40ms, [&] {
    std::lock_guard lock(mutex);
    firstAfter = std::chrono::steady_clock::now() - start;
    order.push_back(1);
  });
  pool.Post([&] {
    std::lock_guard lock(mutex);
    order.push_back(0);
  });
  pool.WaitForIdle();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_GE(firstAfter, 40ms);
}

TEST(WorkerPoolTest, StopRunsWhatIsQueuedAndDelayedAtOnceAndAPostStartsItAgain) {
  WorkerPool pool(Sized(2, 2));
  std::atomic<int> ran{0};
  Hold hold;
  pool.Post([&hold] { hold.Wait(); });
  for (int i = 0; i < 3; ++i) pool.Post([&ran] { ++ran; });
  pool.PostAfter(1h, [&ran] { ++ran; });
  // A task that posts while the pool stops: its task runs too, the delayed one without delay.
  pool.PostAfter(1h, [&pool, &ran] { pool.PostAfter(1h, [&ran] { ++ran; }); });
  ASSERT_TRUE(hold.WaitForWaiting(1));
  hold.Open();
  const auto start = std::chrono::steady_clock::now();
  pool.Stop();
  EXPECT_EQ(ran.load(), 5);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  pool.Post([&ran] { ++ran; });
  pool.PostAfter(1ms, [&ran] { ++ran; });
  pool.WaitForIdle();
  EXPECT_EQ(ran.load(), 7) << "a stopped pool starts again";
}

TEST(WorkerPoolTest, AStopFromThePoolsOwnTaskLetsThePoolGo) {
  auto pool = std::make_shared<WorkerPool>(Sized(2, 2));
  std::atomic<bool> done{false};
  Hold other;
  pool->Post([&other] { other.Wait(); });
  ASSERT_TRUE(other.WaitForWaiting(1));
  // The task holds the last share: the pool is stopped and destroyed on its own thread.
  pool->Post([shared = std::move(pool), &done, &other]() mutable {
    other.Open();
    shared.reset();
    done = true;
  });
  testwait::Until([&] { return done.load(); }, "the task that destroys its own pool to end");
}

TEST(WorkerPoolTest, AThrownTaskIsTracedAndThePoolGoesOn) {
  testtrace::TraceCapture trace({{"WorkerPoolTest", 0}}, testtrace::TraceCapture::StandardError::Silence);
  WorkerPool pool(Sized(1, 1));
  pool.Post([] { throw std::runtime_error("no frame"); });
  pool.Post([] { throw 7; });
  std::atomic<bool> ran{false};
  pool.Post([&ran] { ran = true; });
  pool.WaitForIdle();
  EXPECT_TRUE(ran.load());
  const auto lines = trace.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "<WorkerPoolTest> <0> a test task threw: no frame\r\n");
  EXPECT_EQ(lines[1], "<WorkerPoolTest> <0> a test task threw: an exception of an unknown kind\r\n");
}

TEST(WorkerPoolTest, WaitForIdleAnswersAtOnceOnAPoolThread) {
  WorkerPool pool(Sized(1, 2));
  std::atomic<bool> returned{false};
  pool.Post([&] {
    pool.PostAfter(1h, [] {});
    pool.WaitForIdle();  // would wait for itself and the delayed task
    returned = true;
  });
  testwait::Until([&] { return returned.load(); }, "WaitForIdle on a pool thread to return");
  pool.Stop();
}

TEST(WorkerPoolTest, AHereSlotKeepsTheFirstTaskPostedOnItsThreadForThatThread) {
  WorkerPool pool(Sized(1, 2));
  WorkerPool other(Sized(1, 1));
  std::atomic<int> onPool{0};
  std::thread::id ranOn;
  bool poolThreadInside = false;
  std::function<void()> kept;
  {
    WorkerPool::HereSlot here(pool);
    other.Post([&onPool] { ++onPool; });  // another pool's task is not kept
    pool.Post([&] {
      ranOn = std::this_thread::get_id();
      poolThreadInside = pool.IsPoolThread();
    });
    EXPECT_TRUE(here.Holds());
    pool.Post([&onPool] { ++onPool; });  // the slot holds one task; the next is queued
    kept = here.Take();
  }
  other.WaitForIdle();
  EXPECT_FALSE(pool.IsPoolThread());
  pool.RunHere(std::move(kept));
  pool.WaitForIdle();
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_TRUE(poolThreadInside);
  EXPECT_EQ(onPool.load(), 2);
  {
    // A slot that goes with its task queues it.
    WorkerPool::HereSlot here(pool);
    pool.Post([&onPool] { ++onPool; });
    EXPECT_TRUE(here.Holds());
  }
  pool.WaitForIdle();
  EXPECT_EQ(onPool.load(), 3);
}

// A thread starter that fails while told to, as the system's thread limit or a full
// address space make std::thread fail.
struct FailingStarts {
  std::atomic<bool> failing{true};
  std::atomic<int> refused{0};
  WorkerPool::Settings Into(WorkerPool::Settings settings) {
    settings.startThread = [this](std::function<void()> run) {
      if (failing.load()) {
        ++refused;
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      }
      return std::thread(std::move(run));
    };
    return settings;
  }
};

// No task is stranded when no thread can be started for it: it runs on the thread that
// posts it (from a slot going out of scope too, where nothing may be thrown), also when
// the pool's threads are all busy (they may wait on what the task brings); the cause is
// said once, and the pool has threads again as soon as they can be had.
TEST(WorkerPoolTest, ATaskForWhichNoThreadCanStartIsNeverStranded) {
  FailingStarts starts;
  testtrace::TraceCapture trace({{"WorkerPoolTest", 0}}, testtrace::TraceCapture::StandardError::Silence);
  WorkerPool pool(starts.Into(Sized(1, 4)));
  std::thread::id ranOn;
  pool.Post([&] { ranOn = std::this_thread::get_id(); });
  EXPECT_EQ(ranOn, std::this_thread::get_id()) << "the task did not run on the posting thread";
  {
    WorkerPool::HereSlot here(pool);
    pool.Post([&] { ranOn = std::thread::id(); });
    EXPECT_TRUE(here.Holds());
  }
  EXPECT_EQ(ranOn, std::thread::id()) << "the task a slot gave back was not run";
  bool delayed = false;
  pool.PostAfter(1h, [&] { delayed = true; });
  EXPECT_TRUE(delayed) << "a delayed task without a timer thread waited";
  const auto lines = trace.Lines();
  const auto said = std::count_if(lines.begin(), lines.end(), [](const std::string& line) { return line.find("cannot start a thread") != std::string::npos; });
  EXPECT_EQ(said, 1) << "the cause was not said once";
  EXPECT_NE(lines.front().find("Resource temporarily unavailable"), std::string::npos) << lines.front();

  // Threads again: the work goes to them; with the one thread waiting at a gate only a
  // later task opens, and no other thread to be had, that task opens it from here.
  starts.failing = false;
  Hold hold;
  pool.Post([&hold] { hold.Wait(); });
  ASSERT_TRUE(hold.WaitForWaiting(1));
  EXPECT_EQ(hold.Threads(), 1u);
  starts.failing = true;
  std::thread::id opener;
  pool.Post([&] {
    opener = std::this_thread::get_id();
    hold.Open();
  });
  EXPECT_EQ(opener, std::this_thread::get_id()) << "the task that opens the gate waited behind the thread at the gate";
  pool.WaitForIdle();
  pool.Stop();
}

// A pool stopped from its one thread's task, with tasks queued and no thread to be had
// for them, runs them on that thread before it ends.
TEST(WorkerPoolTest, AStopWithoutThreadsRunsWhatIsQueued) {
  FailingStarts starts;
  starts.failing = false;
  WorkerPool pool(starts.Into(Sized(1, 1)));
  std::atomic<int> ran{0};
  pool.Post([&] {
    for (int i = 0; i < 3; ++i) pool.Post([&ran] { ++ran; });
    starts.failing = true;
    pool.Stop();
  });
  EXPECT_TRUE(testwait::Until([&] { return ran.load() == 3; }, "the queued tasks of a pool stopped without threads to run"));
}

}  // namespace
