#include "linkwire/WorkerPool.h"

#include <algorithm>
#include <exception>

#include "linkwire/SpinWait.h"
#include "nuvcore/debug/Trace.h"

namespace veyra::wire {
namespace {

// The pool whose task this thread runs (its own thread, or RunHere), the innermost
// slot of this thread, and whether Stop detached this thread from within its task:
// it then ends without touching its pool, which may be gone.
thread_local const WorkerPool* tPool = nullptr;
thread_local WorkerPool::HereSlot* tHereSlot = nullptr;
thread_local bool tDetached = false;

WorkerPool::Settings Checked(WorkerPool::Settings settings) {
  settings.maxThreads = std::max<std::size_t>(settings.maxThreads, 1);
  settings.keptThreads = std::min(settings.keptThreads, settings.maxThreads);
  return settings;
}

}  // namespace

WorkerPool::HereSlot::HereSlot(WorkerPool& pool) : mPool(pool), mOuter(tHereSlot) { tHereSlot = this; }

WorkerPool::HereSlot::~HereSlot() {
  tHereSlot = mOuter;
  if (mTask) mPool.Requeue(std::move(mTask));
}

WorkerPool::WorkerPool(Settings settings) : mSettings(Checked(std::move(settings))) {}

WorkerPool::~WorkerPool() { Stop(); }

bool WorkerPool::IsPoolThread() const { return tPool == this; }

bool WorkerPool::Idle() {
  std::lock_guard lock(mMutex);
  return mTasks.empty() && mRunning == 0 && mPolling == 0;
}

void WorkerPool::Queued::Finish(WorkerPool& pool) {
  // Woken after the lock is released, so the thread does not wake only to wait for it.
  if (wake) wake->wake.notify_one();
  if (runHere) pool.RunHere(std::move(runHere));
}

void WorkerPool::Post(std::function<void()> task) {
  Queued queued;
  {
    std::lock_guard lock(mMutex);
    if (HereSlot* here = tHereSlot; here && &here->mPool == this && !here->mTask) {
      // Running from now, so that WaitForIdle waits for it.
      ++mRunning;
      here->mTask = std::move(task);
      return;
    }
    queued = QueueLocked(std::move(task));
  }
  queued.Finish(*this);
}

void WorkerPool::PostAfter(std::chrono::milliseconds delay, std::function<void()> task) {
  Queued queued;
  {
    std::lock_guard lock(mMutex);
    if (!mStopping && !mTimer.joinable()) {
      try {
        mTimer = MakeThread([this] { TimerLoop(); });
      } catch (const std::exception& error) {
        TraceLocked(std::string("cannot start the timer thread (") + error.what() + "); a delayed task runs without its delay");
      }
    }
    if (mStopping || !mTimer.joinable()) {
      // A stopping pool, or one without a timer, runs delayed tasks without their delay.
      queued = QueueLocked(std::move(task));
    } else {
      const auto added = mDelayed.emplace(std::chrono::steady_clock::now() + delay, std::move(task));
      // The timer sleeps until the first task is due: only a new first one wakes it.
      if (added == mDelayed.begin()) mTimerWake.notify_one();
    }
  }
  queued.Finish(*this);
}

void WorkerPool::Requeue(std::function<void()> task) noexcept {
  Queued queued;
  {
    std::lock_guard lock(mMutex);
    --mRunning;
    queued = QueueLocked(std::move(task));
  }
  queued.Finish(*this);
}

WorkerPool::Queued WorkerPool::QueueLocked(std::function<void()> task) {
  try {
    mTasks.push_back(std::move(task));
  } catch (const std::bad_alloc&) {
    // The task is as it was (a failed push_back changes nothing): it runs here.
    TraceLocked("no memory to queue a task; it runs on the thread that asked for it");
    ++mRunning;
    return {nullptr, std::move(task)};
  }
  mQueued.store(mTasks.size(), std::memory_order_release);
  // A thread that is still polling takes it without being woken.
  if (mTasks.size() <= mPolling) return {};
  if (auto worker = TakeIdleLocked()) return {std::move(worker), {}};
  // Every thread is busy: a new one takes it, or, at the limit, the first to finish.
  if (mLive >= mSettings.maxThreads || StartThreadLocked()) return {};
  // No thread can be started: the busy ones may all wait on what this task brings (a
  // callback that opens the gate they wait at), so the caller runs it.
  Queued here{nullptr, std::move(mTasks.back())};
  mTasks.pop_back();
  mQueued.store(mTasks.size(), std::memory_order_release);
  ++mRunning;
  return here;
}

std::thread WorkerPool::MakeThread(std::function<void()> run) const {
  if (mSettings.startThread) return mSettings.startThread(std::move(run));
  return std::thread(std::move(run));
}

void WorkerPool::TraceLocked(const std::string& text) const { nuvcore::debug::TraceLine(mSettings.traceCategory, 0, text); }

std::shared_ptr<WorkerPool::Worker> WorkerPool::TakeIdleLocked() {
  if (mIdleWorkers.empty()) return nullptr;
  auto worker = std::move(mIdleWorkers.back());
  mIdleWorkers.pop_back();
  worker->woken = true;
  return worker;
}

bool WorkerPool::StartThreadLocked() {
  // Threads that left are joined here, so the vector holds only live or just-finished
  // ones; each pushed its id under the lock as the last thing it did.
  for (const auto id : mFinished) {
    const auto it = std::find_if(mThreads.begin(), mThreads.end(), [id](const std::thread& t) { return t.get_id() == id; });
    if (it == mThreads.end()) continue;
    it->join();
    mThreads.erase(it);
  }
  mFinished.clear();
  try {
    // Room first, so that a started thread is always kept.
    mThreads.reserve(mThreads.size() + 1);
    mThreads.push_back(MakeThread([this, worker = std::make_shared<Worker>()] { WorkerLoop(worker); }));
  } catch (const std::exception& error) {
    // Said once until a thread starts again, not at every task.
    if (!mStartFailing)
      TraceLocked(std::string("cannot start a thread (") + error.what() + "); the work the running ones cannot take runs on the threads that ask for it");
    mStartFailing = true;
    return false;
  }
  // The new thread takes the lock before it looks at anything, so it is counted first.
  mStartFailing = false;
  ++mLive;
  return true;
}

void WorkerPool::RunCaught(std::function<void()>& task) const {
  const auto trace = [this](const char* what) { nuvcore::debug::TraceLine(mSettings.traceCategory, 0, mSettings.thrownText + what); };
  try {
    task();
  } catch (const std::exception& error) {
    trace(error.what());
  } catch (...) {
    trace("an exception of an unknown kind");
  }
  // What the task held goes now; it may be the last share of the pool's owner, so
  // nothing of the pool is touched after this.
  task = nullptr;
}

void WorkerPool::NotifyIfIdleLocked() {
  if (mTasks.empty() && mRunning == 0 && mDelayed.empty()) mIdle.notify_all();
}

void WorkerPool::WorkerLoop(const std::shared_ptr<Worker>& me) {
  tPool = this;
  const std::chrono::microseconds pollBudget = mSettings.pollBudget.value_or(SpinBudget());
  // A pool that never shrinks lets its idle threads sleep without a limit.
  const bool mayShrink = mSettings.keptThreads < mSettings.maxThreads;
  bool polled = pollBudget.count() == 0;
  std::unique_lock lock(mMutex);
  for (;;) {
    if (mTasks.empty()) {
      if (mStopping) break;
      if (!polled) {
        // Just done with a task: the next one (a frame asked for right after the last,
        // or its answer) often comes at once; look for it a moment before sleeping.
        polled = true;
        PollQueueUnlocked(lock, mPolling, mQueued, pollBudget);
        continue;
      }
      me->woken = false;
      mIdleWorkers.push_back(me);
      if (!mayShrink) {
        me->wake.wait(lock, [&me] { return me->woken; });
      } else if (!me->wake.wait_for(lock, mSettings.idleExit, [&me] { return me->woken; })) {
        // Nobody woke it for a while: it is still listed as idle.
        std::erase(mIdleWorkers, me);
        if (mLive > mSettings.keptThreads) break;
      }
      continue;
    }
    auto task = std::move(mTasks.front());
    mTasks.pop_front();
    mQueued.store(mTasks.size(), std::memory_order_release);
    ++mRunning;
    polled = pollBudget.count() == 0;
    lock.unlock();
    RunCaught(task);
    if (tDetached) return;
    lock.lock();
    --mRunning;
    NotifyIfIdleLocked();
  }
  --mLive;
  mFinished.push_back(std::this_thread::get_id());
  NotifyIfIdleLocked();
}

void WorkerPool::RunHere(std::function<void()> task) {
  if (!task) return;
  const WorkerPool* outer = tPool;
  tPool = this;
  RunCaught(task);
  tPool = outer;
  std::lock_guard lock(mMutex);
  --mRunning;
  NotifyIfIdleLocked();
}

void WorkerPool::TimerLoop() {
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
    // When stopping, every delayed task is handed over at once, so each still runs.
    auto task = std::move(mDelayed.begin()->second);
    mDelayed.erase(mDelayed.begin());
    Queued queued = QueueLocked(std::move(task));
    lock.unlock();
    queued.Finish(*this);
    lock.lock();
  }
}

void WorkerPool::WaitForIdle() {
  if (tPool == this) return;
  std::unique_lock lock(mMutex);
  mIdle.wait(lock, [this] { return mTasks.empty() && mRunning == 0 && mDelayed.empty(); });
}

void WorkerPool::Stop() {
  std::unique_lock lock(mMutex);
  if (mThreads.empty() && !mTimer.joinable()) return;
  mStopping = true;
  mTimerWake.notify_all();
  std::thread timer = std::move(mTimer);
  if (tPool == this) {
    // Stopped by a task on one of the threads: that thread cannot be joined; it is
    // detached and ends as soon as its task returns.
    const auto self = std::find_if(mThreads.begin(), mThreads.end(), [](const std::thread& t) { return t.get_id() == std::this_thread::get_id(); });
    if (self != mThreads.end()) {
      self->detach();
      mThreads.erase(self);
      tDetached = true;
      --mLive;
      --mRunning;
    }
  }
  lock.unlock();
  // The timer hands its delayed tasks over first, so the threads still run them.
  if (timer.joinable()) timer.join();
  for (;;) {
    lock.lock();
    if (!mTasks.empty() && mLive == 0 && !StartThreadLocked()) {
      // No thread to run what is queued: the stopping thread runs it.
      while (!mTasks.empty()) {
        Queued here{nullptr, std::move(mTasks.front())};
        mTasks.pop_front();
        mQueued.store(mTasks.size(), std::memory_order_release);
        ++mRunning;
        lock.unlock();
        here.Finish(*this);
        lock.lock();
      }
    }
    while (const auto worker = TakeIdleLocked()) worker->wake.notify_one();
    std::vector<std::thread> threads = std::move(mThreads);
    mThreads.clear();
    lock.unlock();
    if (threads.empty()) break;
    for (auto& thread : threads) thread.join();
  }
  lock.lock();
  mStopping = false;
}

}  // namespace veyra::wire
