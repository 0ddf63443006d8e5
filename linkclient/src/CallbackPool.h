#pragma once
// The link-client threads on which every callback runs. Grows by a thread whenever a
// task is queued and no thread is idle (callbacks may block on gates that later
// callbacks open), up to kMaxThreads; idle threads above kKeptThreads leave after a
// while. A task goes to the thread that went idle last: its core is the likeliest to be
// awake, so the wake-up costs least, and the threads idle longest are the ones that
// leave. Tasks that throw are caught and traced. Thread-safe.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace veyra {

class CallbackPool {
 public:
  static constexpr std::size_t kKeptThreads = 2;
  static constexpr std::size_t kMaxThreads = 64;

  // The process-wide pool, made on first use.
  static CallbackPool& Instance();

  // Where a thread that another can relieve of its work (a socket reader with a second
  // reader standing by) keeps the first task posted on it while the slot lives, to run
  // that task itself with RunHere instead of waking a pool thread. Held by one thread,
  // on its stack; slots nest. A task still in the slot when it goes is queued.
  class HereSlot {
   public:
    HereSlot();
    ~HereSlot();
    HereSlot(const HereSlot&) = delete;
    HereSlot& operator=(const HereSlot&) = delete;
    bool Holds() const { return static_cast<bool>(mTask); }
    // The task, for RunHere once the slot is gone (so that what the task posts is
    // queued, not kept in this slot).
    std::function<void()> Take() { return std::move(mTask); }

   private:
    friend class CallbackPool;
    HereSlot* mOuter;
    std::function<void()> mTask;
  };

  // Queues a task; on a thread with an empty HereSlot, leaves it in the slot instead
  // (counted as running from then, so that WaitForIdle waits for it). Any thread.
  void Post(std::function<void()> task);
  // Runs a task taken from a slot, on this thread, as a pool thread runs it (a
  // link-client thread meanwhile).
  void RunHere(std::function<void()> task);
  // Queues a task after a delay. Any thread.
  void PostAfter(std::chrono::milliseconds delay, std::function<void()> task);
  // True on a pool thread. Any thread.
  static bool IsPoolThread();
  // Waits until no task is queued, delayed or running. Any thread but a pool thread
  // (answers at once there).
  void WaitForIdle();

  CallbackPool(const CallbackPool&) = delete;
  CallbackPool& operator=(const CallbackPool&) = delete;
  ~CallbackPool();

 private:
  // One thread's wake-up, shared by the thread and whoever wakes it.
  struct Worker {
    std::condition_variable wake;
    bool woken = false;
  };

  CallbackPool() = default;
  void WorkerLoop(const std::shared_ptr<Worker>& me);
  // The thread that went idle last, marked woken, or null when none is idle.
  std::shared_ptr<Worker> TakeIdleLocked();
  void TimerLoop();
  void StartWorkerLocked();
  void PostLocked(std::function<void()> task);
  // Ends a task counted as running without running it, and queues it.
  void Requeue(std::function<void()> task);
  // Queues a task; answers the idle worker the caller must wake, if one must be woken
  // (none when a polling worker takes it), starting a thread when none is idle.
  std::shared_ptr<Worker> QueueLocked(std::function<void()> task);

  std::mutex mMutex;
  std::condition_variable mIdle;
  std::condition_variable mTimerWake;
  std::deque<std::function<void()>> mTasks;
  std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> mDelayed;
  std::vector<std::thread> mThreads;
  std::vector<std::thread::id> mFinished;
  std::thread mTimer;
  std::vector<std::shared_ptr<Worker>> mIdleWorkers;  // the last one went idle last
  std::size_t mLive = 0;
  std::size_t mRunning = 0;
  std::size_t mPolling = 0;               // workers looking for a task before they sleep
  std::atomic<std::size_t> mQueued{0};    // mTasks.size(), read by polling workers unlocked
  bool mStopping = false;
};

}  // namespace veyra
