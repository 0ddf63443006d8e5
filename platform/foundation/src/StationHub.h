#pragma once
// Private: the state behind StationRegistry and StationUtils. One object per process
// holds the stations, the subscriptions, the UI thread and its queue, so that the thread
// is stopped before the tables it reads are destroyed. Thread-safe.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "Zyl/StationRegistry.h"

namespace Zyl {

class StationHub {
 public:
  static StationHub& Instance();
  ~StationHub();

  bool Register(const StationID& station);
  bool Dispose(const StationID& station);
  bool IsRegistered(const StationID& station);
  SubscriptionID Subscribe(const StationID& station, MessageHandler handler);
  void Unsubscribe(SubscriptionID subscription);

  void Post(const StationID& station, std::unique_ptr<Message> message);
  void Deliver(const StationID& station, const Message& message);
  void Flush();
  static bool IsUIThread();

 private:
  struct Subscription {
    StationID station;
    MessageHandler handler;
  };
  struct Pending {
    std::uint64_t sequence;
    StationID station;
    std::unique_ptr<Message> message;
  };

  StationHub() = default;
  // Starts the UI thread unless it runs (or the hub stops); false, with a trace line,
  // when it cannot be started.
  bool StartThreadLocked();
  void RunUIThread();
  bool IsRunningElsewhereLocked(SubscriptionID subscription) const;

  std::mutex mMutex;
  std::set<StationID> mStations;
  std::map<SubscriptionID, Subscription> mSubscriptions;
  SubscriptionID mNextSubscription = 1;
  // Handlers being called now, with the thread that calls them.
  std::multiset<std::pair<SubscriptionID, std::thread::id>> mRunning;
  std::condition_variable mHandlerDone;

  std::deque<Pending> mQueue;
  std::uint64_t mPosted = 0;     // sequence of the last queued message
  std::uint64_t mDelivered = 0;  // sequence of the last delivered (or dropped) one
  bool mStopping = false;
  std::condition_variable mWork;
  std::condition_variable mProgress;
  std::thread mThread;  // last member: joined in the destructor before the rest goes
};

}  // namespace Zyl
