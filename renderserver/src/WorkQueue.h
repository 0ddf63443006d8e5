#pragma once
// The engine's worker threads: a fixed number of threads that run queued tasks, and a
// timer for delayed ones. Starts on first use; Stop runs what is queued, then joins.
// A task goes to the worker that went idle last: its core is the likeliest to be awake
// and to hold in cache what the previous task touched (a frame's block, reused for the
// next frame), so one client rendering frame after frame keeps being served by one
// warm thread, while calls that come together still spread over all workers. A worker
// done with a task polls a moment for the next before it sleeps (SpinWait.h).
// Thread-safe.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace veyra::renderserver {

class WorkQueue {
 public:
  explicit WorkQueue(std::size_t threads) : mThreadCount(threads) {}
  ~WorkQueue() { Stop(); }
  WorkQueue(const WorkQueue&) = delete;
  WorkQueue& operator=(const WorkQueue&) = delete;

  void Post(std::function<void()> task);
  void PostAfter(std::chrono::milliseconds delay, std::function<void()> task);
  // Runs every queued and delayed task, then joins the threads; a later Post starts
  // them again. From a task on a worker (one that drops the last share of the queue's
  // owner), that worker is detached instead and ends when its task returns; the queue
  // may then be destroyed.
  void Stop();

 private:
  // One worker's wake-up; lives until Stop has joined its thread.
  struct Worker {
    std::condition_variable wake;
    bool woken = false;
  };

  void StartLocked();
  // The worker that went idle last, marked woken, or null when every worker is busy
  // (a busy worker takes the next task itself before it sleeps).
  Worker* TakeIdleLocked();
  void WorkerLoop(Worker& me);
  void TimerLoop();

  const std::size_t mThreadCount;
  std::mutex mMutex;
  std::condition_variable mTimerWake;
  std::deque<std::function<void()>> mTasks;
  std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> mDelayed;
  std::vector<std::unique_ptr<Worker>> mWorkers;
  std::vector<Worker*> mIdle;  // the last one went idle last
  std::size_t mPolling = 0;             // workers looking for a task before they sleep
  std::atomic<std::size_t> mQueued{0};  // mTasks.size(), read by polling workers unlocked
  std::vector<std::thread> mThreads;
  std::thread mTimer;
  bool mStopping = false;
  bool mStopInProgress = false;
};

}  // namespace veyra::renderserver
