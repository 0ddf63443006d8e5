#pragma once
// Threads that run queued tasks: the link client's callback threads and the render
// server's workers are each one of these.
//
// - It grows by a thread whenever a task is queued and no thread is idle (tasks may
//   block on gates that later tasks open), up to `maxThreads`; idle threads above
//   `keptThreads` leave after `idleExit`.
// - A task goes to the thread that went idle last: its core is the likeliest to be
//   awake and to hold in cache what the previous task touched (a frame's block, reused
//   for the next frame), so work that comes one task after another keeps one warm
//   thread, while tasks that come together still spread over the threads; the threads
//   idle longest are the ones that leave.
// - A thread done with a task polls a moment for the next before it sleeps
//   (SpinWait.h), and a task posted meanwhile is left to it instead of waking another.
// - Delayed tasks wait on a timer thread, started by the first of them.
// - What a task throws is caught and traced (category and sentence from the settings).
// - When no thread can be started for a task that no thread of the pool is free to take
//   (the system's thread limit, or no memory for a stack), the pool says so once in a
//   trace line and the task runs on the thread that posted it (once every lock is
//   released): the busy threads may all wait on what it brings, so it is never left
//   queued behind them. No call of the pool throws for it; a delayed task whose timer
//   thread cannot be started is queued at once.
//
// Thread-safe.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace veyra::wire {

class WorkerPool {
 public:
  struct Settings {
    std::size_t keptThreads = 1;
    std::size_t maxThreads = 1;
    // How long a thread above keptThreads waits for work before it leaves.
    std::chrono::milliseconds idleExit{2000};
    // A thrown task's trace line, at level 0: thrownText, then what it threw.
    std::string traceCategory;
    std::string thrownText;
    // How long a thread done with a task polls for the next; empty: SpinBudget().
    std::optional<std::chrono::microseconds> pollBudget = std::nullopt;
    // Starts a thread of the pool; std::thread when empty. Throws std::system_error when
    // none can be had. Tests put in one that fails.
    std::function<std::thread(std::function<void()>)> startThread = nullptr;
  };

  // Where a thread that another can relieve of its work (a socket reader with a second
  // reader standing by) keeps the first task posted to `pool` on it while the slot
  // lives, to run that task itself with RunHere instead of waking a pool thread. Held by
  // one thread, on its stack; slots nest. A task still in the slot when it goes is queued.
  class HereSlot {
   public:
    explicit HereSlot(WorkerPool& pool);
    ~HereSlot();
    HereSlot(const HereSlot&) = delete;
    HereSlot& operator=(const HereSlot&) = delete;
    bool Holds() const { return static_cast<bool>(mTask); }
    // The task, for RunHere once the slot is gone (so that what the task posts is
    // queued, not kept in this slot).
    std::function<void()> Take() { return std::move(mTask); }

   private:
    friend class WorkerPool;
    WorkerPool& mPool;
    HereSlot* mOuter;
    std::function<void()> mTask;
  };

  explicit WorkerPool(Settings settings);
  // Stops the pool (see Stop).
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues a task; on a thread with an empty HereSlot of this pool, leaves it in the
  // slot instead (counted as running from then, so that WaitForIdle waits for it).
  // Any thread.
  void Post(std::function<void()> task);
  // Queues a task after a delay. Any thread.
  void PostAfter(std::chrono::milliseconds delay, std::function<void()> task);
  // Runs a task taken from a slot, on this thread, as a pool thread runs it (counted
  // as a thread of the pool meanwhile).
  void RunHere(std::function<void()> task);
  // True on a thread of this pool, and while RunHere runs a task. Any thread.
  bool IsPoolThread() const;
  // Whether nothing is queued, delayed for now or running, and no thread polls for a
  // task: a task posted now would wait for a thread to wake. Any thread.
  bool Idle();
  // Waits until no task is queued, delayed or running. Any thread but a pool thread
  // (answers at once there).
  void WaitForIdle();
  // Runs every queued and delayed task (delayed ones without their delay), then joins
  // the threads; a later Post starts them again. From a task on one of the pool's
  // threads (one that lets go of the pool's owner), that thread is detached instead and
  // ends as soon as its task returns, without touching the pool, which may then be
  // destroyed. Any thread.
  void Stop();

 private:
  // One thread's wake-up, shared by the thread and whoever wakes it.
  struct Worker {
    std::condition_variable wake;
    bool woken = false;
  };

  // What the caller of QueueLocked does once the lock is released: wake a thread, or
  // run the task itself when no thread of the pool can.
  struct Queued {
    std::shared_ptr<Worker> wake;
    std::function<void()> runHere;
    void Finish(WorkerPool& pool);
  };

  void WorkerLoop(const std::shared_ptr<Worker>& me);
  void TimerLoop();
  // Queues a task; answers the idle thread the caller must wake once the lock is
  // released (none when a polling thread takes it), starting a thread when none is
  // idle, or the task back when the pool has no thread to run it. Never throws.
  Queued QueueLocked(std::function<void()> task);
  // The thread that went idle last, marked woken, or null when none is idle.
  std::shared_ptr<Worker> TakeIdleLocked();
  // Starts a thread; false, with a trace line naming the cause, when none can be had.
  bool StartThreadLocked();
  // Starts a thread through the settings' starter.
  std::thread MakeThread(std::function<void()> run) const;
  void TraceLocked(const std::string& text) const;
  // Ends a task counted as running without running it, and queues it. Never throws.
  void Requeue(std::function<void()> task) noexcept;
  // Runs a task, tracing what it throws; nothing escapes.
  void RunCaught(std::function<void()>& task) const;
  void NotifyIfIdleLocked();

  const Settings mSettings;
  std::mutex mMutex;
  std::condition_variable mIdle;
  std::condition_variable mTimerWake;
  std::deque<std::function<void()>> mTasks;
  std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> mDelayed;
  std::vector<std::thread> mThreads;
  std::vector<std::thread::id> mFinished;  // threads that left, joined by the next start
  std::thread mTimer;
  std::vector<std::shared_ptr<Worker>> mIdleWorkers;  // the last one went idle last
  std::size_t mLive = 0;
  std::size_t mRunning = 0;
  std::size_t mPolling = 0;             // threads looking for a task before they sleep
  std::atomic<std::size_t> mQueued{0};  // mTasks.size(), read by polling threads unlocked
  bool mStopping = false;
  bool mStartFailing = false;  // the last thread start failed (and was said)
};

}  // namespace veyra::wire
