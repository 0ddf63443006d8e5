// The per-path file exclusion.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <optional>
#include <thread>

#include "Ingra/FileOpenExclusion.h"

namespace {

// The latch shows that the waiter is running, not that it is blocked already. Either way it must
// read 1, since the path is released after the write; an exclusion that let it through early could
// read 0.
TEST(FileOpenExclusion, ASecondThreadWaitsForTheHolder) {
  std::atomic<int> shared{0};
  std::latch aboutToTake(1);
  int seenByWaiter = -1;
  std::optional<Ingra::FileOpenExclusion> held;
  held.emplace(u"/media/a.splx");
  std::jthread waiter([&] {
    aboutToTake.count_down();
    Ingra::FileOpenExclusion exclusion(u"/media/a.splx");
    seenByWaiter = shared.load();
  });
  aboutToTake.wait();
  shared = 1;  // written while the holder still holds the path
  // Has to come before the join, or the waiter would never get the path and the join would never
  // return.
  held.reset();
  waiter.join();
  EXPECT_EQ(seenByWaiter, 1);
  EXPECT_EQ(Ingra::FileOpenExclusion::ActivePathCount(), 0u);
}

TEST(FileOpenExclusion, IsReentrantOnOneThread) {
  Ingra::FileOpenExclusion outer(u"/media/b.splx");
  {
    Ingra::FileOpenExclusion inner(u"/media/b.splx");
    EXPECT_EQ(Ingra::FileOpenExclusion::ActivePathCount(), 1u);
  }
  // The inner release must leave the outer hold's entry in place.
  EXPECT_EQ(Ingra::FileOpenExclusion::ActivePathCount(), 1u);
}

TEST(FileOpenExclusion, OtherPathsDoNotWait) {
  Ingra::FileOpenExclusion held(u"/media/c.splx");
  bool done = false;
  std::jthread other([&] {
    Ingra::FileOpenExclusion exclusion(u"/media/C.splx");  // another text, another path
    Ingra::FileOpenExclusion second(u"/media/d.splx");
    done = true;
  });
  // If one of these paths did wait for the held one, the test would hang here rather than fail.
  other.join();
  EXPECT_TRUE(done);
  EXPECT_EQ(Ingra::FileOpenExclusion::ActivePathCount(), 1u);
}

}  // namespace
