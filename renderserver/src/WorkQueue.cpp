#include "WorkQueue.h"

#include <exception>
#include <string>

#include "nuvcore/debug/Trace.h"

namespace veyra::renderserver {

void WorkQueue::Post(std::function<void()> task) {
  std::lock_guard lock(mMutex);
  mTasks.push_back(std::move(task));
  StartLocked();
  mWork.notify_one();
}

void WorkQueue::PostAfter(std::chrono::milliseconds delay, std::function<void()> task) {
  std::lock_guard lock(mMutex);
  mDelayed.emplace(std::chrono::steady_clock::now() + delay, std::move(task));
  StartLocked();
  mTimerWake.notify_one();
}

void WorkQueue::StartLocked() {
  // Tasks posted while Stop joins wait for the next start.
  if (mStopInProgress || !mThreads.empty()) return;
  mStopping = false;
  for (std::size_t i = 0; i < mThreadCount; ++i) mThreads.emplace_back([this] { WorkerLoop(); });
  mTimer = std::thread([this] { TimerLoop(); });
}

void WorkQueue::WorkerLoop() {
  std::unique_lock lock(mMutex);
  for (;;) {
    mWork.wait(lock, [this] { return mStopping || !mTasks.empty(); });
    if (mTasks.empty()) return;
    auto task = std::move(mTasks.front());
    mTasks.pop_front();
    lock.unlock();
    try {
      task();
    } catch (const std::exception& error) {
      if (nuvcore::debug::TraceEnabled("VeyraRenderServer", 0, true))
        nuvcore::debug::Trace(std::string("<VeyraRenderServer> <0> a task threw: ") + error.what() + "\r\n");
    }
    task = nullptr;
    lock.lock();
  }
}

void WorkQueue::TimerLoop() {
  std::unique_lock lock(mMutex);
  for (;;) {
    if (mDelayed.empty()) {
      if (mStopping) return;
      mTimerWake.wait(lock);
      continue;
    }
    const auto due = mDelayed.begin()->first;
    if (!mStopping && std::chrono::steady_clock::now() < due) {
      mTimerWake.wait_until(lock, due);
      continue;
    }
    mTasks.push_back(std::move(mDelayed.begin()->second));
    mDelayed.erase(mDelayed.begin());
    mWork.notify_one();
  }
}

void WorkQueue::Stop() {
  std::vector<std::thread> threads;
  std::thread timer;
  {
    std::lock_guard lock(mMutex);
    if (mThreads.empty()) return;
    mStopping = true;
    mStopInProgress = true;
    threads.swap(mThreads);
    timer = std::move(mTimer);
    mTimerWake.notify_all();
  }
  // The timer hands its delayed tasks over first, so the workers still run them.
  if (timer.joinable()) timer.join();
  {
    std::lock_guard lock(mMutex);
    mWork.notify_all();
  }
  for (auto& thread : threads) thread.join();
  std::lock_guard lock(mMutex);
  mStopInProgress = false;
  if (!mTasks.empty() || !mDelayed.empty()) StartLocked();
}

}  // namespace veyra::renderserver
