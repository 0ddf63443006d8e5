// The producer's picture cache: a picture is found only under all it depends on (clip,
// generation, frame, asked size), the least recently used goes first once the budget is
// spent, a clip's pictures can be forgotten alone, and a picture a frame still holds
// outlives its leaving the cache.
#include <framework/mlt.h>
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "PictureCache.h"

namespace {

using veyramlt::PictureCache;
using veyramlt::PictureKey;
using veyramlt::PoolPicture;

// 4 x 2 RGBA: 32 bytes a picture.
constexpr std::size_t kPictureBytes = 32;

class PictureCacheTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { mlt_pool_init(); }
  static std::shared_ptr<const PoolPicture> Picture() { return std::make_shared<PoolPicture>(4, 2); }
  static PictureKey Frame(std::int64_t frame, std::uint64_t clip = 1) { return {clip, 1, frame, 0, 0}; }
};

TEST_F(PictureCacheTest, FindsAPictureOnlyUnderEverythingItDependsOn) {
  PictureCache cache(8 * kPictureBytes);
  const PictureKey key{7, 3, 10, 64, 36};
  const auto picture = Picture();
  cache.Keep(key, picture);
  EXPECT_EQ(cache.Find(key), picture);
  const PictureKey others[] = {{8, 3, 10, 64, 36}, {7, 4, 10, 64, 36}, {7, 3, 11, 64, 36},
                               {7, 3, 10, 32, 36}, {7, 3, 10, 64, 18}, {7, 3, 10, 0, 0}};
  for (const PictureKey& other : others) EXPECT_EQ(cache.Find(other), nullptr);
}

TEST_F(PictureCacheTest, TheLeastRecentlyUsedGoesOnceTheBudgetIsSpent) {
  PictureCache cache(2 * kPictureBytes);
  cache.Keep(Frame(0), Picture());
  cache.Keep(Frame(1), Picture());
  ASSERT_NE(cache.Find(Frame(0)), nullptr);  // frame 1 is now the least recent
  cache.Keep(Frame(2), Picture());
  EXPECT_NE(cache.Find(Frame(0)), nullptr);
  EXPECT_EQ(cache.Find(Frame(1)), nullptr);
  EXPECT_NE(cache.Find(Frame(2)), nullptr);
  // A picture larger than the whole budget is not kept, and takes nothing out.
  cache.Keep(Frame(3), std::make_shared<PoolPicture>(8, 8));
  EXPECT_EQ(cache.Find(Frame(3)), nullptr);
  EXPECT_NE(cache.Find(Frame(0)), nullptr);
  EXPECT_NE(cache.Find(Frame(2)), nullptr);
}

TEST_F(PictureCacheTest, KeepingAKeyAgainReplacesItsPicture) {
  PictureCache cache(2 * kPictureBytes);
  cache.Keep(Frame(0), Picture());
  const auto second = Picture();
  cache.Keep(Frame(0), second);
  cache.Keep(Frame(1), Picture());
  EXPECT_EQ(cache.Find(Frame(0)), second);
  EXPECT_NE(cache.Find(Frame(1)), nullptr);
}

TEST_F(PictureCacheTest, ForgettingAClipLeavesTheOthers) {
  PictureCache cache(8 * kPictureBytes);
  for (std::int64_t frame = 0; frame < 3; ++frame) {
    cache.Keep(Frame(frame, 1), Picture());
    cache.Keep(Frame(frame, 2), Picture());
  }
  cache.Forget(1);
  for (std::int64_t frame = 0; frame < 3; ++frame) {
    EXPECT_EQ(cache.Find(Frame(frame, 1)), nullptr);
    EXPECT_NE(cache.Find(Frame(frame, 2)), nullptr);
  }
  // The room is given back: six more of clip 2 fit beside its three.
  for (std::int64_t frame = 3; frame < 8; ++frame) cache.Keep(Frame(frame, 2), Picture());
  for (std::int64_t frame = 0; frame < 8; ++frame) EXPECT_NE(cache.Find(Frame(frame, 2)), nullptr) << frame;
}

TEST_F(PictureCacheTest, AHeldPictureOutlivesClear) {
  PictureCache cache(4 * kPictureBytes);
  auto picture = std::make_shared<PoolPicture>(4, 2);
  picture->Pixels()[0] = 42;
  cache.Keep(Frame(0), picture);
  const std::shared_ptr<const PoolPicture> held = cache.Find(Frame(0));
  picture.reset();
  cache.Clear();
  EXPECT_EQ(cache.Find(Frame(0)), nullptr);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->Pixels()[0], 42);
}

TEST_F(PictureCacheTest, ThreadsKeepAndFindAtOnce) {
  PictureCache cache(8 * kPictureBytes);
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < 8; ++t)
      threads.emplace_back([&cache, t] {
        for (int i = 0; i < 500; ++i) {
          const PictureKey key = Frame((t * 500 + i) % 16, 1 + t % 2);
          if (!cache.Find(key)) cache.Keep(key, Picture());
          if (i % 100 == 99) cache.Forget(1 + (t + 1) % 2);
        }
      });
  }
  int found = 0;
  for (int clip = 1; clip <= 2; ++clip)
    for (int frame = 0; frame < 16; ++frame) found += cache.Find(Frame(frame, clip)) != nullptr;
  EXPECT_LE(found, 8);
}

}  // namespace
