#include "CallbackPool.h"

#include <algorithm>
#include <exception>
#include <string>

#include "linkwire/SpinWait.h"
#include "nuvcore/debug/Trace.h"

namespace veyra {
namespace {

thread_local bool tIsPoolThread = false;
thread_local CallbackPool::HereSlot* tHereSlot = nullptr;
constexpr auto kIdleExit = std::chrono::seconds(2);

void TraceEscaped(const char* what) {
  if (!nuvcore::debug::TraceEnabled("VeyraLink", 0, true)) return;
  nuvcore::debug::Trace(std::string("<VeyraLink> <0> a link-client callback threw: ") + what + "\r\n");
}

// Runs a task as a link-client thread runs it: nothing it throws escapes.
void RunCaught(std::function<void()>& task) {
  try {
    task();
  } catch (const std::exception& error) {
    TraceEscaped(error.what());
  } catch (...) {
    TraceEscaped("an unknown exception");
  }
  task = nullptr;
}

}  // namespace

CallbackPool& CallbackPool::Instance() {
  static CallbackPool pool;
  return pool;
}

bool CallbackPool::IsPoolThread() { return tIsPoolThread; }

CallbackPool::HereSlot::HereSlot() : mOuter(tHereSlot) { tHereSlot = this; }

CallbackPool::HereSlot::~HereSlot() {
  tHereSlot = mOuter;
  if (mTask) Instance().Requeue(std::move(mTask));
}

void CallbackPool::Requeue(std::function<void()> task) {
  std::shared_ptr<Worker> worker;
  {
    std::lock_guard lock(mMutex);
    --mRunning;
    worker = QueueLocked(std::move(task));
  }
  if (worker) worker->wake.notify_one();
}

void CallbackPool::Post(std::function<void()> task) {
  std::shared_ptr<Worker> worker;
  {
    std::lock_guard lock(mMutex);
    if (HereSlot* here = tHereSlot; here && !here->mTask) {
      // Running from now, so that WaitForIdle waits for it.
      ++mRunning;
      here->mTask = std::move(task);
      return;
    }
    worker = QueueLocked(std::move(task));
  }
  // Woken after the lock is released, so the thread does not wake only to wait for it.
  if (worker) worker->wake.notify_one();
}

void CallbackPool::PostLocked(std::function<void()> task) {
  if (const auto worker = QueueLocked(std::move(task))) worker->wake.notify_one();
}

std::shared_ptr<CallbackPool::Worker> CallbackPool::QueueLocked(std::function<void()> task) {
  mTasks.push_back(std::move(task));
  mQueued.store(mTasks.size(), std::memory_order_release);
  // A worker that is still polling takes it without being woken.
  if (mTasks.size() <= mPolling) return nullptr;
  if (auto worker = TakeIdleLocked()) return worker;
  if (mLive < kMaxThreads) StartWorkerLocked();
  return nullptr;
}

std::shared_ptr<CallbackPool::Worker> CallbackPool::TakeIdleLocked() {
  if (mIdleWorkers.empty()) return nullptr;
  auto worker = std::move(mIdleWorkers.back());
  mIdleWorkers.pop_back();
  worker->woken = true;
  return worker;
}

void CallbackPool::PostAfter(std::chrono::milliseconds delay, std::function<void()> task) {
  std::lock_guard lock(mMutex);
  mDelayed.emplace(std::chrono::steady_clock::now() + delay, std::move(task));
  if (!mTimer.joinable()) mTimer = std::thread([this] { TimerLoop(); });
  mTimerWake.notify_one();
}

void CallbackPool::StartWorkerLocked() {
  // Threads that left are joined here, so the vector holds only live or just-finished ones.
  for (const auto id : mFinished) {
    const auto it = std::find_if(mThreads.begin(), mThreads.end(), [id](const std::thread& t) { return t.get_id() == id; });
    if (it != mThreads.end()) {
      it->join();
      mThreads.erase(it);
    }
  }
  mFinished.clear();
  ++mLive;
  mThreads.emplace_back([this, worker = std::make_shared<Worker>()] { WorkerLoop(worker); });
}

void CallbackPool::WorkerLoop(const std::shared_ptr<Worker>& me) {
  tIsPoolThread = true;
  const std::chrono::microseconds pollBudget = wire::SpinBudget();
  bool polled = pollBudget.count() == 0;
  std::unique_lock lock(mMutex);
  for (;;) {
    if (mTasks.empty()) {
      if (mStopping) break;
      if (!polled) {
        // Just done with a task: the next one (a frame's answer after the last) often
        // comes at once; look for it a moment before sleeping.
        polled = true;
        wire::PollQueueUnlocked(lock, mPolling, mQueued, pollBudget);
        continue;
      }
      me->woken = false;
      mIdleWorkers.push_back(me);
      if (!me->wake.wait_for(lock, kIdleExit, [&me] { return me->woken; })) {
        // Nobody woke it for a while: it is still listed as idle.
        std::erase(mIdleWorkers, me);
        if (mLive > kKeptThreads) break;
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
    lock.lock();
    --mRunning;
    if (mTasks.empty() && mRunning == 0 && mDelayed.empty()) mIdle.notify_all();
  }
  --mLive;
  mFinished.push_back(std::this_thread::get_id());
  if (mTasks.empty() && mRunning == 0 && mDelayed.empty()) mIdle.notify_all();
}

void CallbackPool::RunHere(std::function<void()> task) {
  if (!task) return;
  const bool wasPoolThread = tIsPoolThread;
  tIsPoolThread = true;
  RunCaught(task);
  tIsPoolThread = wasPoolThread;
  std::lock_guard lock(mMutex);
  --mRunning;
  if (mTasks.empty() && mRunning == 0 && mDelayed.empty()) mIdle.notify_all();
}

void CallbackPool::TimerLoop() {
  std::unique_lock lock(mMutex);
  while (!mStopping || !mDelayed.empty()) {
    if (mDelayed.empty()) {
      mTimerWake.wait(lock, [this] { return mStopping || !mDelayed.empty(); });
      continue;
    }
    const auto due = mDelayed.begin()->first;
    if (!mStopping && std::chrono::steady_clock::now() < due) {
      mTimerWake.wait_until(lock, due);
      continue;
    }
    auto task = std::move(mDelayed.begin()->second);
    mDelayed.erase(mDelayed.begin());
    PostLocked(std::move(task));
  }
}

void CallbackPool::WaitForIdle() {
  if (tIsPoolThread) return;
  std::unique_lock lock(mMutex);
  mIdle.wait(lock, [this] { return mTasks.empty() && mRunning == 0 && mDelayed.empty(); });
}

CallbackPool::~CallbackPool() {
  std::unique_lock lock(mMutex);
  mStopping = true;
  mTimerWake.notify_all();
  std::thread timer = std::move(mTimer);
  lock.unlock();
  // The timer hands every delayed task over at once when stopping, so each still runs.
  if (timer.joinable()) timer.join();
  for (;;) {
    lock.lock();
    if (!mTasks.empty() && mLive == 0) StartWorkerLocked();
    while (const auto worker = TakeIdleLocked()) worker->wake.notify_one();
    std::vector<std::thread> threads = std::move(mThreads);
    mThreads.clear();
    lock.unlock();
    if (threads.empty()) break;
    for (auto& thread : threads) thread.join();
  }
}

}  // namespace veyra
