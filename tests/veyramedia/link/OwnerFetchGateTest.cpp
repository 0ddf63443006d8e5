// One fetch of an owner's data shared by all callers: one request while the data is
// stale, every caller waiting for it outside the owner's mutex, no repeat after a
// failure until the data is marked stale again.
#include "link/OwnerFetchGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "FakeOperation.h"
#include "WaitLimit.h"
#include "nuvcore/threads/RecursiveMutex.h"

namespace {

using nuvcore::threads::ScopedLock;

// An owner shaped like a source with its still ranges: a request that answers either
// a reply (error code 0 and the ranges) or an error.
class RangesOwner {
 public:
  // Fetches the ranges when stale and the request is due, waits for any fetch under
  // way, and answers the ranges. `beforeWait` runs after the stale flag was handled.
  std::vector<int> Load(bool due, const std::function<void()>& beforeWait = {}) {
    VeyraMedia::GateOpener opener;
    {
      ScopedLock lock(mMutex);
      if (mFetch.TakeStaleLocked() && due) opener = mFetch.BeginFetchLocked();
    }
    if (beforeWait) beforeWait();
    mFetch.SendAndWait(std::move(opener), [&](VeyraMedia::GateOpener handlers) {
      mRequest.Start([this, handlers](std::int32_t error, std::vector<int> ranges) {
        if (error != 0) {
          handlers.Open();
          return;
        }
        handlers.Finish([&] {
          ScopedLock lock(mMutex);
          mRanges = std::move(ranges);
        });
      });
    });
    ScopedLock lock(mMutex);
    return mRanges;
  }

  void MarkStale() {
    ScopedLock lock(mMutex);
    mFetch.MarkStaleLocked();
  }

  FakeOperation<std::int32_t, std::vector<int>> mRequest;

 private:
  nuvcore::threads::RecursiveMutex mMutex;
  VeyraMedia::OwnerFetchGate mFetch;
  std::vector<int> mRanges;
};

TEST(OwnerFetchGateTest, TwoCallersShareOneRequestAndBothReturnItsReply) {
  RangesOwner owner;
  std::vector<int> first;
  std::vector<int> second;
  std::jthread a([&] { first = owner.Load(true); });
  owner.mRequest.WaitForStarts(1);

  nuvcore::threads::Gate secondPastFlag;
  std::jthread b([&] { second = owner.Load(true, [&] { secondPastFlag.Open(); }); });
  testwait::PassThrough(secondPastFlag, "the second caller to pass the flag");

  owner.mRequest.Answer(0, {1, 2});
  a.join();
  b.join();
  EXPECT_EQ(owner.mRequest.Starts(), 1);
  EXPECT_EQ(first, (std::vector<int>{1, 2}));
  EXPECT_EQ(second, (std::vector<int>{1, 2}));

  // A caller that comes after the reply passes at once, without a request.
  EXPECT_EQ(owner.Load(true), (std::vector<int>{1, 2}));
  EXPECT_EQ(owner.mRequest.Starts(), 1);
}

TEST(OwnerFetchGateTest, AFailedFetchIsNotRepeatedUntilMarkedStale) {
  RangesOwner owner;
  std::vector<int> first{99};
  std::jthread a([&] { first = owner.Load(true); });
  owner.mRequest.WaitForStarts(1);
  owner.mRequest.Answer(-8, {7});
  a.join();
  EXPECT_TRUE(first.empty());

  EXPECT_TRUE(owner.Load(true).empty());
  EXPECT_EQ(owner.mRequest.Starts(), 1);

  owner.MarkStale();
  std::vector<int> again;
  std::jthread b([&] { again = owner.Load(true); });
  owner.mRequest.WaitForStarts(2);
  owner.mRequest.Answer(0, {5});
  b.join();
  EXPECT_EQ(again, (std::vector<int>{5}));
}

TEST(OwnerFetchGateTest, ARequestThatIsNotDueClearsTheFlagAndSendsNothing) {
  RangesOwner owner;
  EXPECT_TRUE(owner.Load(false).empty());
  EXPECT_TRUE(owner.Load(true).empty());
  EXPECT_EQ(owner.mRequest.Starts(), 0);
}

TEST(OwnerFetchGateTest, DroppedHandlersReleaseTheWaiters) {
  RangesOwner owner;
  std::atomic<int> returned{0};
  std::jthread a([&] {
    owner.Load(true);
    ++returned;
  });
  owner.mRequest.WaitForStarts(1);
  std::jthread([callback = owner.mRequest.Take()]() mutable { callback.clear(); });
  a.join();
  EXPECT_EQ(returned, 1);
}

}  // namespace
