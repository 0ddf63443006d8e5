// Stations and the host UI thread: registration, in-order delivery on the UI thread
// whatever the post flag, broadcasts, and receivers that come and go while messages flow.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "WaitLimit.h"
#include "Zyl/Allocator.h"
#include "Zyl/MessageImpl.h"
#include "Zyl/StationRegistry.h"
#include "Zyl/StationUtils.h"
#include "nuvcore/threads/Gate.h"

namespace {

using Zyl::StationRegistry;
using Zyl::StationUtils;

// Passing the class to its own base lets MessageImpl supply what depends on the concrete type: the
// identifier, and a Clone that copies the whole message.
class Numbered : public Zyl::MessageImpl<Numbered> {
 public:
  explicit Numbered(int n) : number(n) {}
  int number;
};

// Has the same layout as Numbered, so only the message type can tell the two apart in MessageCast.
class Other : public Zyl::MessageImpl<Other> {
 public:
  explicit Other(int n) : number(n) {}
  int number;
};

// Records what a station receives, and on which thread.
class Receiver {
 public:
  // The handler captures this, so the receiver must stay at one address while subscribed; the
  // mutex member already rules out copying and moving.
  explicit Receiver(const Zyl::StationID& station)
      : mSubscription(StationRegistry::Subscribe(station, [this](const Zyl::Message& m) { Record(m); })) {}
  // Unsubscribe waits for a handler running on another thread, so Record cannot still be using the
  // members when they are destroyed.
  ~Receiver() { StationRegistry::Unsubscribe(mSubscription); }

  // Returns a copy made under the lock, because the UI thread may be adding numbers while the test
  // reads.
  std::vector<int> Numbers() {
    std::lock_guard lock(mMutex);
    return mNumbers;
  }
  bool AllOnUIThread() {
    std::lock_guard lock(mMutex);
    return mAllOnUIThread;
  }

 private:
  // Reduces a message to one integer so that a whole delivery compares as a vector: Numbered(4) is
  // recorded as 4, Other(3) as 1003 and any other type as -1.
  void Record(const Zyl::Message& message) {
    int n = -1;
    if (const auto* numbered = Zyl::MessageCast<Numbered>(message)) n = numbered->number;
    if (const auto* other = Zyl::MessageCast<Other>(message)) n = 1000 + other->number;
    std::lock_guard lock(mMutex);
    mNumbers.push_back(n);
    // Once false it stays false, so a single delivery on the wrong thread is remembered.
    mAllOnUIThread = mAllOnUIThread && StationUtils::IsUIThread();
  }
  std::mutex mMutex;
  std::vector<int> mNumbers;
  bool mAllOnUIThread = true;
  // Has to stay the last member: members are initialised in declaration order, and a message may
  // arrive as soon as the subscription exists, when Record already needs the mutex and the vector.
  Zyl::SubscriptionID mSubscription;
};

TEST(StationRegistryTest, RegistrationRefusesDuplicatesAndEmptyIdentifiers) {
  const auto station = StationRegistry::UniqueStationID();
  EXPECT_NE(station, StationRegistry::UniqueStationID());
  EXPECT_FALSE(StationRegistry::IsRegistered(station));
  // Counts factory calls to show that the refused duplicate does not run a factory again.
  int factoryCalls = 0;
  EXPECT_TRUE(StationRegistry::RegisterStation(station, [&](const Zyl::StationID& s) {
    EXPECT_EQ(s, station);
    ++factoryCalls;
  }));
  EXPECT_FALSE(StationRegistry::RegisterStation(station));
  EXPECT_EQ(factoryCalls, 1);
  EXPECT_FALSE(StationRegistry::RegisterStation(Zyl::StationID()));
  EXPECT_TRUE(StationRegistry::DisposeStation(station));
  EXPECT_FALSE(StationRegistry::DisposeStation(station));
}

// The station is registered by construction and disposed of by destruction, so the identifier
// outlives the registration it named.
TEST(StationRegistryTest, ManagedStationLivesWithItsOwner) {
  Zyl::StationID id;
  {
    StationUtils::ManagedStation station;
    id = station.GetStationID();
    EXPECT_TRUE(StationRegistry::IsRegistered(id));
  }
  EXPECT_FALSE(StationRegistry::IsRegistered(id));
}

TEST(StationUtilsTest, PostedMessagesArriveInOrderOnTheUIThread) {
  StationUtils::ManagedStation station;
  Receiver receiver(station.GetStationID());
  std::vector<int> expected;
  for (int i = 0; i < 200; ++i) {
    StationUtils::PostMessageToUIThread(station.GetStationID(), Numbered(i), false);
    expected.push_back(i);
  }
  // Posting does not wait for delivery; without this wait the numbers could be read before they
  // have arrived.
  StationUtils::FlushUIThread();
  EXPECT_EQ(receiver.Numbers(), expected);
  EXPECT_TRUE(receiver.AllOnUIThread());
  // The test thread is not the UI thread, which gives the check above its meaning.
  EXPECT_FALSE(StationUtils::IsUIThread());
}

TEST(StationUtilsTest, EachPostersOrderIsKeptWhenSeveralPost) {
  StationUtils::ManagedStation station;
  Receiver receiver(station.GetStationID());
  constexpr int kThreads = 4, kEach = 250;
  std::vector<std::jthread> posters;
  // Each number carries its poster: thread 2 sends 500 to 749, so 503 / 250 gives back thread 2.
  // Posters may interleave freely, but the numbers of any one of them must rise.
  for (int t = 0; t < kThreads; ++t)
    posters.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i)
        StationUtils::PostMessageToUIThread(station.GetStationID(), Numbered(t * kEach + i), false);
    });
  for (auto& p : posters) p.join();
  StationUtils::FlushUIThread();
  const auto numbers = receiver.Numbers();
  ASSERT_EQ(numbers.size(), static_cast<std::size_t>(kThreads * kEach));
  // Starts at -1 so that the first number of thread 0, which is 0, counts as a rise.
  std::vector<int> last(kThreads, -1);
  for (const int n : numbers) {
    EXPECT_GT(n, last[n / kEach]);
    last[n / kEach] = n;
  }
}

TEST(StationUtilsTest, MessagesForAStationThatIsGoneAreDropped) {
  const auto id = StationRegistry::UniqueStationID();
  // Subscribing works before the station is registered, but messages 1 and 2 are still dropped
  // because the station does not exist when they are sent.
  Receiver receiver(id);
  StationUtils::PostMessageToUIThread(id, Numbered(1), false);
  StationUtils::BroadcastMessage(id, Numbered(2));
  ASSERT_TRUE(StationRegistry::RegisterStation(id));
  StationUtils::PostMessageToUIThread(id, Numbered(3), false);
  // Message 3 has to be delivered before the station is disposed of, or it might be lost with it.
  StationUtils::FlushUIThread();
  StationRegistry::DisposeStation(id);
  StationUtils::PostMessageToUIThread(id, Numbered(4), false);
  StationUtils::FlushUIThread();
  EXPECT_EQ(receiver.Numbers(), std::vector<int>{3});
}

// Holds the UI thread inside a handler until released, so that posts pile up.
class UIThreadBlocker {
 public:
  // Returns only once the UI thread is inside the handler. From then on, whatever is posted has to
  // wait in the queue until Release.
  UIThreadBlocker() {
    StationRegistry::RegisterStation(mStation);
    mSubscription = StationRegistry::Subscribe(mStation, [this](const Zyl::Message&) {
      mEntered.Open();
      testwait::PassThrough(mRelease, "the test to release the UI thread");
    });
    StationUtils::PostMessageToUIThread(mStation, Numbered(0), false);
    testwait::PassThrough(mEntered, "the UI thread to enter the blocking handler");
  }
  // Release comes first, since the flush would otherwise wait for a handler that is itself waiting
  // for the gate. A test may have released already; opening the gate again changes nothing.
  ~UIThreadBlocker() {
    Release();
    StationUtils::FlushUIThread();
    StationRegistry::Unsubscribe(mSubscription);
    StationRegistry::DisposeStation(mStation);
  }
  void Release() { mRelease.Open(); }

 private:
  Zyl::StationID mStation = StationRegistry::UniqueStationID();
  nuvcore::threads::Gate mEntered{false}, mRelease{false};
  Zyl::SubscriptionID mSubscription = 0;
};

// The flag merges nothing: with the UI thread held, every waiting message of either
// flag, of one type or another, on one station or another, arrives in post order.
TEST(StationUtilsTest, FlagNeitherMergesNorReordersWaitingMessages) {
  StationUtils::ManagedStation station;
  StationUtils::ManagedStation otherStation;
  Receiver receiver(station.GetStationID());
  Receiver otherReceiver(otherStation.GetStationID());
  const auto& id = station.GetStationID();
  {
    // Without the blocker the UI thread could deliver each message before the next was posted, and
    // merging would have nothing to act on.
    UIThreadBlocker blocker;
    StationUtils::PostMessageToUIThread(id, Numbered(1), true);
    StationUtils::PostMessageToUIThread(id, Numbered(2), true);
    StationUtils::PostMessageToUIThread(id, Other(3), true);
    StationUtils::PostMessageToUIThread(id, Numbered(4), false);
    StationUtils::PostMessageToUIThread(id, Numbered(5), true);
    StationUtils::PostMessageToUIThread(otherStation.GetStationID(), Numbered(6), true);
    StationUtils::PostMessageToUIThread(id, Numbered(7), false);
    blocker.Release();
    StationUtils::FlushUIThread();
  }
  // Other(3) shows as 1003 and keeps its place between the Numbered messages; 6 went to the other
  // station.
  EXPECT_EQ(receiver.Numbers(), (std::vector<int>{1, 2, 1003, 4, 5, 7}));
  EXPECT_EQ(otherReceiver.Numbers(), std::vector<int>{6});
}

// One station carries the progress of many clips, as the library's progress station
// does: a waiting progress message of one clip is never dropped for another clip's,
// nor for a later one of its own, and no clip overtakes another.
class ClipProgress : public Zyl::MessageImpl<ClipProgress> {
 public:
  // Owns its text, because the temporary that is posted is gone by the time of delivery and a copy
  // must not point into it.
  ClipProgress(std::string c, int p) : clip(std::move(c)), percent(p) {}
  std::string clip;
  int percent;
};

TEST(StationUtilsTest, ProgressOfSeveralClipsOnOneStationArrivesWhole) {
  struct Post {
    const char* clip;
    int percent;
    bool flag;
  };
  // The post of "/a" at 50 occurs twice, so dropping equal messages would show as well as dropping
  // older ones.
  const Post posts[] = {{"/a", 10, true},  {"/b", 10, true}, {"/a", 50, true}, {"/c", 20, false},
                        {"/c", 30, true},  {"/b", 90, true}, {"/a", 50, true}, {"/b", 100, false}};
  StationUtils::ManagedStation station;
  std::mutex mutex;
  std::vector<std::pair<std::string, int>> received;
  const auto subscription = StationRegistry::Subscribe(station.GetStationID(), [&](const Zyl::Message& m) {
    const auto* progress = Zyl::MessageCast<ClipProgress>(m);
    // A failed ASSERT returns from the handler only, not from the test, and compiles here because
    // the handler returns void.
    ASSERT_NE(progress, nullptr);
    std::lock_guard lock(mutex);
    received.emplace_back(progress->clip, progress->percent);
  });
  std::vector<std::pair<std::string, int>> expected;
  {
    UIThreadBlocker blocker;
    for (const Post& post : posts) {
      StationUtils::PostMessageToUIThread(station.GetStationID(), ClipProgress(post.clip, post.percent), post.flag);
      expected.emplace_back(post.clip, post.percent);
    }
    blocker.Release();
    StationUtils::FlushUIThread();
  }
  // Comes after the flush, since messages still waiting would no longer reach the handler.
  StationRegistry::Unsubscribe(subscription);
  EXPECT_EQ(received, expected);
}

// Delivering one flagged message must not leave the station marked in a way that suppresses the
// next.
TEST(StationUtilsTest, FlaggedMessagesPostedAfterDeliveryArriveToo) {
  StationUtils::ManagedStation station;
  Receiver receiver(station.GetStationID());
  StationUtils::PostMessageToUIThread(station.GetStationID(), Numbered(1), true);
  StationUtils::FlushUIThread();
  StationUtils::PostMessageToUIThread(station.GetStationID(), Numbered(2), true);
  StationUtils::FlushUIThread();
  EXPECT_EQ(receiver.Numbers(), (std::vector<int>{1, 2}));
}

TEST(StationUtilsTest, BroadcastDeliversNowOnTheCallingThread) {
  StationUtils::ManagedStation station;
  std::vector<std::thread::id> threads;
  const auto subscription = StationRegistry::Subscribe(
      station.GetStationID(), [&](const Zyl::Message&) { threads.push_back(std::this_thread::get_id()); });
  // Delivery is finished when this call returns, so no flush is needed, and the vector needs no
  // lock because the handler runs on this thread.
  StationUtils::BroadcastMessage(station.GetStationID(), Numbered(1));
  StationRegistry::Unsubscribe(subscription);
  EXPECT_EQ(threads, std::vector<std::thread::id>{std::this_thread::get_id()});
}

TEST(StationUtilsTest, FailingHandlerDoesNotStopDelivery) {
  StationUtils::ManagedStation station;
  // Subscribed before the receiver, so its exception could cut off both the later subscriber and
  // the second message.
  const auto thrower = StationRegistry::Subscribe(station.GetStationID(),
                                                  [](const Zyl::Message&) { throw std::runtime_error("boom"); });
  Receiver receiver(station.GetStationID());
  StationUtils::PostMessageToUIThread(station.GetStationID(), Numbered(1), false);
  StationUtils::PostMessageToUIThread(station.GetStationID(), Numbered(2), false);
  StationUtils::FlushUIThread();
  StationRegistry::Unsubscribe(thrower);
  EXPECT_EQ(receiver.Numbers(), (std::vector<int>{1, 2}));
}

TEST(StationUtilsTest, UnsubscribeWaitsForTheRunningHandler) {
  StationUtils::ManagedStation station;
  nuvcore::threads::Gate entered(false), release(false);
  std::atomic<bool> handlerDone{false};
  const auto subscription = StationRegistry::Subscribe(station.GetStationID(), [&](const Zyl::Message&) {
    entered.Open();
    testwait::PassThrough(release, "the test to release the handler");
    handlerDone = true;
  });
  StationUtils::PostMessageToUIThread(station.GetStationID(), Numbered(1), false);
  testwait::PassThrough(entered, "the handler to be entered");
  std::atomic<bool> doneWhenUnsubscribed{false};
  // Reads handlerDone straight after Unsubscribe returns; the handler sets it as its last step, so
  // true means that the wait covered the whole handler.
  std::jthread unsubscriber([&] {
    StationRegistry::Unsubscribe(subscription);
    doneWhenUnsubscribed = handlerDone.load();
  });
  // Has to be opened from this thread: the unsubscriber may already be waiting for the handler,
  // which in turn waits for this gate.
  release.Open();
  unsubscriber.join();
  EXPECT_TRUE(doneWhenUnsubscribed);
  StationUtils::FlushUIThread();
}

TEST(StationUtilsTest, HandlerMayFlushAndUnsubscribeItself) {
  StationUtils::ManagedStation station;
  std::atomic<int> calls{0};
  Zyl::SubscriptionID self = 0;
  nuvcore::threads::Gate subscribed(false);
  // The handler reads self, which is assigned only when Subscribe returns; the gate keeps the
  // handler from reading it earlier.
  self = StationRegistry::Subscribe(station.GetStationID(), [&](const Zyl::Message&) {
    testwait::PassThrough(subscribed, "the subscription to be made");
    ++calls;
    // Runs on the UI thread, inside a delivery. Neither this flush nor the Unsubscribe after it
    // may wait for the running handler, or the thread would wait for itself.
    StationUtils::FlushUIThread();
    StationRegistry::Unsubscribe(self);
  });
  subscribed.Open();
  StationUtils::PostMessageToUIThread(station.GetStationID(), Numbered(1), false);
  StationUtils::PostMessageToUIThread(station.GetStationID(), Numbered(2), false);
  StationUtils::FlushUIThread();
  // The second message finds no subscription left, so the count stays at 1.
  EXPECT_EQ(calls, 1);
}

TEST(MessageTest, IdentifierIsTheHashOfTheDecoratedTypeName) {
  // These are the known values of the 32-bit FNV-1a hash. The empty text gives the starting value;
  // "a" gives (0x811C9DC5 xor 0x61) times 0x01000193, cut to 32 bits.
  EXPECT_EQ(Zyl::HashMessageTypeNameToMessageID(""), 0x811C9DC5u);
  EXPECT_EQ(Zyl::HashMessageTypeNameToMessageID("a"), 0xE40C292Cu);
  EXPECT_EQ(Zyl::HashMessageTypeNameToMessageID("foobar"), 0xBF9CF968u);
  // The text of typeid names differs between compilers, so the expected identifier is computed,
  // not written out.
  EXPECT_EQ(Numbered(1).GetMessageID(), Zyl::HashMessageTypeNameToMessageID(typeid(Numbered).name()));
  EXPECT_NE(Numbered(1).GetMessageID(), Other(1).GetMessageID());
}

TEST(MessageTest, CloneCopiesThroughTheAllocator) {
  // Compares against a starting count because other blocks may already be alive.
  const auto before = Zyl::Allocator::LiveBlockCount();
  const Numbered original(9);
  std::unique_ptr<Zyl::Message> copy(original.Clone());
  EXPECT_EQ(Zyl::Allocator::LiveBlockCount(), before + 1);
  ASSERT_NE(Zyl::MessageCast<Numbered>(*copy), nullptr);
  EXPECT_EQ(Zyl::MessageCast<Numbered>(*copy)->number, 9);
  EXPECT_EQ(Zyl::MessageCast<Other>(*copy), nullptr);
  // Deleting through the base pointer must hand the block back to the same allocator, which the
  // count below confirms.
  copy.reset();
  EXPECT_EQ(Zyl::Allocator::LiveBlockCount(), before);
}

}  // namespace
