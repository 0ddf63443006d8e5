#include "WorkQueue.h"

#include <algorithm>
#include <exception>
#include <string>

#include "linkwire/SpinWait.h"
#include "nuvcore/debug/Trace.h"

namespace veyra::renderserver {
namespace {

// The queue whose worker this thread is, and whether that queue was stopped (and is
// being destroyed) by a task running on this very thread.
thread_local const WorkQueue* tQueue = nullptr;
thread_local bool tStoppedByOwnTask = false;

}  // namespace

void WorkQueue::Post(std::function<void()> task) {
  Worker* worker = nullptr;
  {
    std::lock_guard lock(mMutex);
    mTasks.push_back(std::move(task));
    mQueued.store(mTasks.size(), std::memory_order_release);
    StartLocked();
    // A worker that is still polling takes it without being woken.
    if (mTasks.size() > mPolling) worker = TakeIdleLocked();
  }
  // Woken after the lock is released, so the worker does not wake only to wait for it;
  // workers live until Stop has joined them.
  if (worker) worker->wake.notify_one();
}

void WorkQueue::PostAfter(std::chrono::milliseconds delay, std::function<void()> task) {
  std::lock_guard lock(mMutex);
  mDelayed.emplace(std::chrono::steady_clock::now() + delay, std::move(task));
  StartLocked();
  mTimerWake.notify_one();
}

WorkQueue::Worker* WorkQueue::TakeIdleLocked() {
  if (mIdle.empty()) return nullptr;
  Worker* worker = mIdle.back();
  mIdle.pop_back();
  worker->woken = true;
  return worker;
}

void WorkQueue::StartLocked() {
  // Tasks posted while Stop joins wait for the next start.
  if (mStopInProgress || !mThreads.empty()) return;
  mStopping = false;
  for (std::size_t i = 0; i < mThreadCount; ++i) {
    mWorkers.push_back(std::make_unique<Worker>());
    mThreads.emplace_back([this, worker = mWorkers.back().get()] { WorkerLoop(*worker); });
  }
  mTimer = std::thread([this] { TimerLoop(); });
}

void WorkQueue::WorkerLoop(Worker& me) {
  tQueue = this;
  const std::chrono::microseconds pollBudget = wire::SpinBudget();
  bool polled = pollBudget.count() == 0;
  std::unique_lock lock(mMutex);
  for (;;) {
    if (mTasks.empty()) {
      if (mStopping) return;
      if (!polled) {
        // Just done with a task: a client rendering frame after frame asks for the next
        // at once; look for it a moment, on this core, before sleeping.
        polled = true;
        wire::PollQueueUnlocked(lock, mPolling, mQueued, pollBudget);
        continue;
      }
      me.woken = false;
      mIdle.push_back(&me);
      me.wake.wait(lock, [&me] { return me.woken; });
      continue;
    }
    auto task = std::move(mTasks.front());
    mTasks.pop_front();
    mQueued.store(mTasks.size(), std::memory_order_release);
    polled = pollBudget.count() == 0;
    lock.unlock();
    try {
      task();
    } catch (const std::exception& error) {
      if (nuvcore::debug::TraceEnabled("VeyraRenderServer", 0, true))
        nuvcore::debug::Trace(std::string("<VeyraRenderServer> <0> a task threw: ") + error.what() + "\r\n");
    }
    task = nullptr;
    // The task let go of the last owner of the queue (the engine): the queue is gone,
    // and this thread, detached by Stop, ends without touching it.
    if (tStoppedByOwnTask) return;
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
    mQueued.store(mTasks.size(), std::memory_order_release);
    mDelayed.erase(mDelayed.begin());
    if (mTasks.size() <= mPolling) continue;
    if (Worker* worker = TakeIdleLocked()) worker->wake.notify_one();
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
  // Stopped by a task on one of the workers (it dropped the engine's last share): that
  // worker cannot be joined; it is detached and ends as soon as its task returns.
  if (tQueue == this) {
    const auto self = std::find_if(threads.begin(), threads.end(), [](const std::thread& t) { return t.get_id() == std::this_thread::get_id(); });
    if (self != threads.end()) {
      self->detach();
      threads.erase(self);
      tStoppedByOwnTask = true;
    }
  }
  // The timer hands its delayed tasks over first, so the workers still run them.
  if (timer.joinable()) timer.join();
  {
    std::lock_guard lock(mMutex);
    while (Worker* worker = TakeIdleLocked()) worker->wake.notify_one();
  }
  for (auto& thread : threads) thread.join();
  std::lock_guard lock(mMutex);
  mWorkers.clear();
  mStopInProgress = false;
  if (!mTasks.empty() || !mDelayed.empty()) StartLocked();
}

}  // namespace veyra::renderserver
