/*
 * Delivers messages posted to a station to its subscribers, normally on one UI thread that the
 * first post starts. A post queues the message with a sequence number, and the UI thread takes
 * messages in that order and calls the handlers. One mutex guards the stations, subscriptions,
 * queue and counters, but it is released while a handler runs, so a handler may call back into the
 * hub. Flush waits for deliveries to catch up, and the destructor stops and joins the thread.
 */
#include "StationHub.h"

#include <algorithm>
#include <exception>
#include <string>
#include <system_error>
#include <vector>

#include "nuvcore/debug/Trace.h"

namespace Zyl {
namespace {

thread_local bool tOnUIThread = false;

}  // namespace

StationHub& StationHub::Instance() {
  static StationHub hub;
  return hub;
}

StationHub::~StationHub() {
  {
    std::lock_guard lock(mMutex);
    mStopping = true;
  }
  mWork.notify_all();
  mProgress.notify_all();
  if (mThread.joinable()) mThread.join();
}

bool StationHub::Register(const StationID& station) {
  if (station.IsEmpty()) return false;
  std::lock_guard lock(mMutex);
  return mStations.insert(station).second;
}

// Subscriptions to the station stay, and deliver again if it is registered again. Messages still
// queued for it are dropped when Deliver finds it gone.
bool StationHub::Dispose(const StationID& station) {
  std::lock_guard lock(mMutex);
  return mStations.erase(station) != 0;
}

bool StationHub::IsRegistered(const StationID& station) {
  std::lock_guard lock(mMutex);
  return mStations.count(station) != 0;
}

SubscriptionID StationHub::Subscribe(const StationID& station, MessageHandler handler) {
  // Ids start at 1, so 0 can mean that nothing was subscribed.
  if (handler.empty()) return 0;
  std::lock_guard lock(mMutex);
  const SubscriptionID id = mNextSubscription++;
  mSubscriptions.emplace(id, Subscription{station, std::move(handler)});
  return id;
}

bool StationHub::IsRunningElsewhereLocked(SubscriptionID subscription) const {
  const auto self = std::this_thread::get_id();
  return std::any_of(mRunning.begin(), mRunning.end(),
                     [&](const auto& entry) { return entry.first == subscription && entry.second != self; });
}

// A handler may unsubscribe itself, because calls on the current thread are not waited for. The
// handler is moved out and destroyed after the unlock, so that whatever it owns is not destroyed
// under the mutex.
void StationHub::Unsubscribe(SubscriptionID subscription) {
  MessageHandler removed;
  std::unique_lock lock(mMutex);
  const auto it = mSubscriptions.find(subscription);
  if (it != mSubscriptions.end()) {
    removed = std::move(it->second.handler);
    mSubscriptions.erase(it);
  }
  mHandlerDone.wait(lock, [&] { return !IsRunningElsewhereLocked(subscription); });
  lock.unlock();
}

void StationHub::Deliver(const StationID& station, const Message& message) {
  std::vector<std::pair<SubscriptionID, MessageHandler>> receivers;
  {
    std::lock_guard lock(mMutex);
    if (mStations.count(station) == 0) return;
    for (const auto& [id, subscription] : mSubscriptions)
      if (subscription.station == station) receivers.emplace_back(id, subscription.handler);
  }
  const auto self = std::this_thread::get_id();
  for (auto& [id, handler] : receivers) {
    {
      std::lock_guard lock(mMutex);
      // A receiver removed since the list was taken gets nothing more.
      if (mSubscriptions.count(id) == 0) continue;
      // Entered under the same lock as the check above, so Unsubscribe either stops this call or
      // sees it and waits.
      mRunning.emplace(id, self);
    }
    try {
      handler(message);
    } catch (const std::exception& e) {
      nuvcore::debug::Trace(std::string("Station message handler failed: ") + e.what() + "\r\n");
    } catch (...) {
      nuvcore::debug::Trace("Station message handler failed with an unknown exception\r\n");
    }
    {
      std::lock_guard lock(mMutex);
      // Erases one entry through its iterator. Erasing by value would also remove the entry of an
      // outer call when a handler delivers to itself again.
      mRunning.erase(mRunning.find({id, self}));
    }
    mHandlerDone.notify_all();
  }
}

void StationHub::Post(const StationID& station, std::unique_ptr<Message> message) {
  {
    std::lock_guard lock(mMutex);
    if (mStations.count(station) == 0) return;
    if (StartThreadLocked()) {
      mQueue.push_back(Pending{++mPosted, station, std::move(message)});
      message.reset();
    }
  }
  // Without a UI thread the message is delivered here, rather than never.
  if (message) {
    Deliver(station, *message);
    return;
  }
  mWork.notify_one();
}

void StationHub::Flush() {
  // The UI thread would wait here for its own progress.
  if (IsUIThread()) return;
  std::unique_lock lock(mMutex);
  // With 5 messages posted this waits until mDelivered reaches 5; later posts do not prolong it.
  const std::uint64_t target = mPosted;
  mProgress.wait(lock, [&] { return mDelivered >= target || mStopping; });
}

bool StationHub::IsUIThread() { return tOnUIThread; }

bool StationHub::StartThreadLocked() {
  // While stopping, true lets Post queue a message that will not be delivered, instead of running
  // handlers on the posting thread.
  if (mThread.joinable() || mStopping) return true;
  try {
    mThread = std::thread([this] { RunUIThread(); });
    return true;
  } catch (const std::system_error& error) {
    nuvcore::debug::Trace(std::string("Station messages go to their receivers on the posting thread: the UI thread cannot be started: ") +
                          error.what() + "\r\n");
    return false;
  }
}

void StationHub::RunUIThread() {
  tOnUIThread = true;
  std::unique_lock lock(mMutex);
  for (;;) {
    mWork.wait(lock, [&] { return mStopping || !mQueue.empty(); });
    if (mStopping) return;
    Pending next = std::move(mQueue.front());
    mQueue.pop_front();
    lock.unlock();
    Deliver(next.station, *next.message);
    // Destroyed before mDelivered advances, so the message is gone when Flush returns.
    next.message.reset();
    lock.lock();
    mDelivered = next.sequence;
    mProgress.notify_all();
  }
}

}  // namespace Zyl
