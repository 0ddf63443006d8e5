// The shared frame cache: lookups, least-recently-used eviction within the byte budget,
// duplicates, and use from many threads at once.
#include <gtest/gtest.h>

#include <functional>
#include <latch>
#include <random>
#include <thread>
#include <vector>

#include "HeapBlock.h"
#include "Pixa/SharedVideoFrameCache.h"
#include "Pixa/WrapVideoFrameAroundBinaryReference.h"
#include "xlane/IdleBlockRelease.h"

using mediatest::HeapBlock;
using mediatest::MakeHeader;
using mediatest::MakeVideoBlock;
using nuvcore::utility::Guid;

namespace {

// What a 16 x 16 BGRA frame keeps: its whole block, the header and the pixels.
constexpr std::size_t kFrameBytes = sizeof(xlane::VideoBlockHeader) + 16 * 4 * 16;

Guid IdOf(std::uint32_t n) { return Guid{n, 0x7, 0x9, {0, 0, 0, 0, 0, 0, 0, 1}}; }

struct Made {
  Zyl::InterfaceRef<Quor::IVideoFrame> frame;
  boost::shared_ptr<HeapBlock> block;
};

Made MakeFrame(const Guid& id, std::uint32_t width = 16, std::uint32_t height = 16) {
  Made made;
  made.block = MakeVideoBlock(MakeHeader(width, height));
  EXPECT_EQ(Pixa::WrapVideoFrameAroundBinaryReference(made.block, id, made.frame), Zyl::kResult_Success);
  return made;
}

TEST(SharedVideoFrameCache, AnswersTheInsertedFrameAndMissesOthers) {
  Pixa::SharedVideoFrameCache cache(10 * kFrameBytes);
  Made a = MakeFrame(IdOf(1));
  EXPECT_TRUE(cache.Insert(a.frame, IdOf(1), 10));
  EXPECT_EQ(cache.Retrieve(IdOf(1)).Get(), a.frame.Get());
  EXPECT_FALSE(cache.Retrieve(IdOf(2)));
  const auto stats = cache.GetStats();
  EXPECT_EQ(stats.entries, 1u);
  EXPECT_EQ(stats.bytes, kFrameBytes);
  EXPECT_EQ(stats.hits, 1u);
  EXPECT_EQ(stats.misses, 1u);
  EXPECT_FALSE(cache.Insert({}, IdOf(3), 10));
}

TEST(SharedVideoFrameCache, EvictsTheLeastRecentlyUsedWithinTheBudget) {
  Pixa::SharedVideoFrameCache cache(3 * kFrameBytes);
  Made a = MakeFrame(IdOf(1)), b = MakeFrame(IdOf(2)), c = MakeFrame(IdOf(3)), d = MakeFrame(IdOf(4));
  ASSERT_TRUE(cache.Insert(a.frame, IdOf(1), 10));
  ASSERT_TRUE(cache.Insert(b.frame, IdOf(2), 10));
  ASSERT_TRUE(cache.Insert(c.frame, IdOf(3), 10));
  ASSERT_TRUE(cache.Retrieve(IdOf(1)));  // now b is the least recently used
  ASSERT_TRUE(cache.Insert(d.frame, IdOf(4), 10));

  EXPECT_FALSE(cache.Retrieve(IdOf(2)));
  EXPECT_TRUE(cache.Retrieve(IdOf(1)));
  EXPECT_TRUE(cache.Retrieve(IdOf(3)));
  EXPECT_TRUE(cache.Retrieve(IdOf(4)));
  EXPECT_EQ(cache.GetStats().bytes, 3 * kFrameBytes);
  EXPECT_EQ(cache.GetStats().evictions, 1u);

  // The evicted frame's block is released once nobody else holds the frame.
  b.frame.Reset();
  EXPECT_EQ(b.block->Releases(), 1);
  a.frame.Reset();
  EXPECT_EQ(a.block->Releases(), 0) << "still cached";
}

TEST(SharedVideoFrameCache, BoundsItsEntriesAsWellAsItsBytes) {
  // Bytes for a hundred frames, entries for three: small frames are bounded by number.
  Pixa::SharedVideoFrameCache cache(100 * kFrameBytes, 3);
  std::vector<Made> frames;
  for (std::uint32_t i = 1; i <= 5; ++i) {
    frames.push_back(MakeFrame(IdOf(i)));
    ASSERT_TRUE(cache.Insert(frames.back().frame, IdOf(i), 10));
  }
  EXPECT_EQ(cache.GetStats().entries, 3u);
  EXPECT_EQ(cache.GetStats().maxEntries, 3u);
  EXPECT_EQ(cache.GetStats().evictions, 2u);
  EXPECT_FALSE(cache.Retrieve(IdOf(1)));
  EXPECT_FALSE(cache.Retrieve(IdOf(2)));
  EXPECT_TRUE(cache.Retrieve(IdOf(3)));
  // A lower bound evicts at once, the least recently used first.
  cache.SetMaxEntries(1);
  EXPECT_EQ(cache.GetStats().entries, 1u);
  EXPECT_TRUE(cache.Retrieve(IdOf(3)));
  frames.clear();
  cache.Clear();
}

TEST(SharedVideoFrameCache, RefusesAFrameLargerThanTheBudget) {
  Pixa::SharedVideoFrameCache cache(kFrameBytes);
  Made small = MakeFrame(IdOf(1));
  Made big = MakeFrame(IdOf(2), 32, 16);
  ASSERT_TRUE(cache.Insert(small.frame, IdOf(1), 10));
  EXPECT_FALSE(cache.Insert(big.frame, IdOf(2), 10));
  EXPECT_TRUE(cache.Retrieve(IdOf(1))) << "a refused frame evicts nothing";
}

TEST(SharedVideoFrameCache, KeepsTheFirstFrameOfAnIdentifier) {
  Pixa::SharedVideoFrameCache cache(10 * kFrameBytes);
  Made first = MakeFrame(IdOf(1)), second = MakeFrame(IdOf(1));
  ASSERT_TRUE(cache.Insert(first.frame, IdOf(1), 10));
  EXPECT_FALSE(cache.Insert(second.frame, IdOf(1), 10));
  EXPECT_EQ(cache.Retrieve(IdOf(1)).Get(), first.frame.Get());
  EXPECT_EQ(cache.GetStats().bytes, kFrameBytes);
}

TEST(SharedVideoFrameCache, ShrinkingTheBudgetEvictsAtOnce) {
  Pixa::SharedVideoFrameCache cache(4 * kFrameBytes);
  std::vector<Made> frames;
  for (std::uint32_t i = 0; i < 4; ++i) {
    frames.push_back(MakeFrame(IdOf(i)));
    ASSERT_TRUE(cache.Insert(frames.back().frame, IdOf(i), 10));
  }
  cache.SetBudget(2 * kFrameBytes);
  EXPECT_EQ(cache.GetStats().entries, 2u);
  EXPECT_TRUE(cache.Retrieve(IdOf(3)));
  EXPECT_TRUE(cache.Retrieve(IdOf(2)));
  EXPECT_FALSE(cache.Retrieve(IdOf(0)));
  EXPECT_TRUE(cache.Remove(IdOf(3)));
  EXPECT_FALSE(cache.Remove(IdOf(3)));
  cache.Clear();
  EXPECT_EQ(cache.GetStats().bytes, 0u);
  EXPECT_FALSE(cache.Retrieve(IdOf(2)));
}

TEST(SharedVideoFrameCache, StaysWithinItsBudgetUnderManyThreads) {
  constexpr std::size_t kBudget = 8 * kFrameBytes;
  constexpr int kThreads = 8;
  constexpr int kOperations = 2000;
  Pixa::SharedVideoFrameCache cache(kBudget);
  std::latch start(kThreads);
  std::atomic<int> wrongFrames{0};
  std::atomic<std::size_t> overBudget{0};

  std::vector<std::jthread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 random(static_cast<unsigned>(t));
      start.arrive_and_wait();
      for (int i = 0; i < kOperations; ++i) {
        const std::uint32_t n = random() % 32;
        if (auto found = cache.Retrieve(IdOf(n))) {
          if (found->GetIdentifier() != IdOf(n)) ++wrongFrames;
        } else {
          Made made = MakeFrame(IdOf(n));
          cache.Insert(made.frame, IdOf(n), 10);
        }
        if (i % 64 == 0 && cache.GetStats().bytes > kBudget) ++overBudget;
      }
    });
  }
  for (auto& thread : threads) thread.join();

  const auto stats = cache.GetStats();
  EXPECT_EQ(wrongFrames.load(), 0);
  EXPECT_EQ(overBudget.load(), 0u);
  EXPECT_LE(stats.bytes, kBudget);
  EXPECT_EQ(stats.bytes, stats.entries * kFrameBytes);
  EXPECT_EQ(stats.hits + stats.misses, std::uint64_t(kThreads) * kOperations);
  EXPECT_EQ(stats.insertions - stats.evictions, stats.entries);
}

// The budget bounds the memory cached frames keep: a frame in a shared-memory block
// keeps the whole block (whole pages, perhaps made for a larger frame), not only its
// pixels.
TEST(SharedVideoFrameCache, CountsTheWholeBlockEachFrameKeeps) {
  constexpr std::size_t kHeader = sizeof(xlane::VideoBlockHeader);
  const struct {
    const char* name;
    std::uint32_t width, height;
    std::size_t blockBytes;  // 0: the block is just the header and the pixels
    std::size_t counted;
  } cases[] = {
      {"a block of just its header and pixels", 16, 16, 0, kHeader + 1024},
      {"a 64 x 36 thumbnail in whole pages", 64, 36, 12288, 12288},
      {"one pixel in a page", 1, 1, 4096, 4096},
      {"a small frame in a block made for a larger one", 16, 16, std::size_t(8) << 20, std::size_t(8) << 20},
      {"an odd width in pages", 33, 17, 8192, 8192},
  };
  Pixa::SharedVideoFrameCache cache(std::size_t(64) << 20);
  std::size_t total = 0;
  std::uint32_t n = 100;
  std::vector<Zyl::InterfaceRef<Quor::IVideoFrame>> kept;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto block = MakeVideoBlock(MakeHeader(c.width, c.height), -1, c.blockBytes);
    Zyl::InterfaceRef<Quor::IVideoFrame> frame;
    ASSERT_EQ(Pixa::WrapVideoFrameAroundBinaryReference(block, IdOf(++n), frame), Zyl::kResult_Success);
    EXPECT_EQ(frame->GetDataSize(), std::size_t(c.width) * 4 * c.height) << "the pixels alone";
    EXPECT_EQ(Pixa::SharedVideoFrameCache::FootprintOf(frame), c.counted);
    ASSERT_TRUE(cache.Insert(frame, IdOf(n), 10));
    total += c.counted;
    EXPECT_EQ(cache.GetStats().bytes, total);
    kept.push_back(frame);
  }
  // A budget of one thumbnail's block holds one thumbnail, however few its pixels.
  Pixa::SharedVideoFrameCache small(12288);
  ASSERT_TRUE(small.Insert(kept[1], IdOf(1), 10));
  EXPECT_FALSE(small.Insert(kept[3], IdOf(3), 10)) << "a 1 KiB frame in an 8 MiB block is larger than the budget";
  ASSERT_TRUE(small.Insert(kept[2], IdOf(2), 10));
  EXPECT_EQ(small.GetStats().entries, 1u) << "a page more than the budget: the thumbnail went";
  EXPECT_EQ(small.GetStats().bytes, 4096u);
}

// Emptying the cache, or lowering its bounds so that frames go, tells the keepers of
// idle shared-memory blocks to give them back, after the frames' blocks went back (so
// that those are idle by then); keeping or dropping one frame does not.
TEST(SharedVideoFrameCache, EmptyingItReleasesIdleBlocksAfterItsFramesWent) {
  Pixa::SharedVideoFrameCache cache(8 * kFrameBytes);
  int announced = 0;
  std::vector<Made> frames;
  int releasedWhenAnnounced = -1;
  const auto subscription = xlane::IdleBlockRelease::Subscribe([&] {
    ++announced;
    releasedWhenAnnounced = 0;
    for (const Made& made : frames) releasedWhenAnnounced += made.block->Releases();
  });
  const auto fill = [&](std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
      frames.push_back(MakeFrame(IdOf(1000 + std::uint32_t(frames.size()))));
      ASSERT_TRUE(cache.Insert(frames.back().frame, IdOf(1000 + std::uint32_t(frames.size()) - 1), 10));
      frames.back().frame.Reset();  // the cache holds the only reference
    }
  };
  const struct {
    const char* name;
    std::function<void()> act;
    int announcements;
  } steps[] = {
      {"inserting", [&] { fill(4); }, 0},
      {"removing one frame", [&] { cache.Remove(IdOf(1000)); }, 0},
      {"a budget that drops nothing", [&] { cache.SetBudget(8 * kFrameBytes); }, 0},
      {"a budget that drops a frame", [&] { cache.SetBudget(2 * kFrameBytes); }, 1},
      {"an entry bound that drops a frame", [&] { cache.SetMaxEntries(1); }, 1},
      {"clearing", [&] { cache.Clear(); }, 1},
      {"clearing an empty cache", [&] { cache.Clear(); }, 1},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    const int before = announced;
    step.act();
    EXPECT_EQ(announced - before, step.announcements);
  }
  EXPECT_EQ(releasedWhenAnnounced, 4) << "every frame's block was let go before the last announcement";
}

// Making room for a frame that could not be had for want of shared memory drops the
// least recently used frames down to the count asked for and then asks for idle blocks
// back, after the dropped frames' blocks went, even when nothing was dropped.
TEST(SharedVideoFrameCache, MakingRoomDropsTheLeastRecentlyUsedThenReleasesIdleBlocks) {
  Pixa::SharedVideoFrameCache cache(16 * kFrameBytes);
  std::vector<Made> frames;
  for (std::uint32_t i = 0; i < 6; ++i) {
    frames.push_back(MakeFrame(IdOf(2000 + i)));
    ASSERT_TRUE(cache.Insert(frames.back().frame, IdOf(2000 + i), 10));
    frames.back().frame.Reset();  // the cache holds the only reference
  }
  // The oldest frame is used again: it is the most recent now, and stays.
  ASSERT_TRUE(cache.Retrieve(IdOf(2000)));
  int announced = 0;
  int releasedWhenAnnounced = -1;
  const auto subscription = xlane::IdleBlockRelease::Subscribe([&] {
    ++announced;
    releasedWhenAnnounced = 0;
    for (const Made& made : frames) releasedWhenAnnounced += made.block->Releases();
  });
  const struct {
    const char* name;
    std::size_t keep;
    std::size_t dropped;
    std::vector<std::uint32_t> kept;  // identifiers still cached afterwards
  } steps[] = {
      {"the older half", 3, 3, {2000, 2004, 2005}},
      {"nothing more to drop", 3, 0, {2000, 2004, 2005}},
      {"everything", 0, 3, {}},
      {"an empty cache", 0, 0, {}},
  };
  int expectedReleased = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    const int before = announced;
    EXPECT_EQ(cache.MakeRoom(step.keep), step.dropped);
    expectedReleased += static_cast<int>(step.dropped);
    EXPECT_EQ(announced - before, 1);
    EXPECT_EQ(releasedWhenAnnounced, expectedReleased) << "the dropped frames' blocks went before the announcement";
    EXPECT_EQ(cache.GetStats().entries, step.kept.size());
    for (const std::uint32_t id : step.kept) EXPECT_TRUE(cache.Retrieve(IdOf(id))) << id;
  }
}

TEST(SharedVideoFrameCache, TheProcessWideCacheServesTheStaticCalls) {
  Made made = MakeFrame(IdOf(77));
  ASSERT_TRUE(Pixa::SharedVideoFrameCache::InsertIntoCache(made.frame, IdOf(77), 10));
  EXPECT_EQ(Pixa::SharedVideoFrameCache::RetrieveFromCache(IdOf(77)).Get(), made.frame.Get());
  EXPECT_EQ(Pixa::SharedVideoFrameCache::Instance().Retrieve(IdOf(77)).Get(), made.frame.Get());
  Pixa::SharedVideoFrameCache::Instance().Clear();
  EXPECT_FALSE(Pixa::SharedVideoFrameCache::RetrieveFromCache(IdOf(77)));
}

}  // namespace
