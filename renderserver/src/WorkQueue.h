#pragma once
// The engine's worker threads: a fixed number of threads that run queued tasks, and a
// timer for delayed ones. Starts on first use; Stop runs what is queued, then joins.
// Thread-safe.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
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
  // them again. Not from a worker thread.
  void Stop();

 private:
  void StartLocked();
  void WorkerLoop();
  void TimerLoop();

  const std::size_t mThreadCount;
  std::mutex mMutex;
  std::condition_variable mWork;
  std::condition_variable mTimerWake;
  std::deque<std::function<void()>> mTasks;
  std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> mDelayed;
  std::vector<std::thread> mThreads;
  std::thread mTimer;
  bool mStopping = false;
  bool mStopInProgress = false;
};

}  // namespace veyra::renderserver
