// The producer's picture cache: a picture is found only under all it depends on
// (generation, frame, asked size), the least recently used goes first, and a picture a
// frame still holds outlives its leaving the cache.
#include <gtest/gtest.h>

#include <framework/mlt.h>

#include <memory>
#include <thread>
#include <vector>

#include "PictureCache.h"

namespace {

using veyramlt::PictureCache;
using veyramlt::PictureKey;
using veyramlt::PoolPicture;

class PictureCacheTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { mlt_pool_init(); }
  static std::shared_ptr<const PoolPicture> Picture() { return std::make_shared<PoolPicture>(4, 2); }
};

TEST_F(PictureCacheTest, FindsAPictureOnlyUnderEverythingItDependsOn) {
  PictureCache cache(8);
  const PictureKey key{3, 10, 64, 36};
  const auto picture = Picture();
  cache.Keep(key, picture);
  EXPECT_EQ(cache.Find(key), picture);
  const PictureKey others[] = {{4, 10, 64, 36}, {3, 11, 64, 36}, {3, 10, 32, 36}, {3, 10, 64, 18}, {3, 10, 0, 0}};
  for (const PictureKey& other : others) EXPECT_EQ(cache.Find(other), nullptr);
}

TEST_F(PictureCacheTest, TheLeastRecentlyUsedGoesFirst) {
  PictureCache cache(2);
  cache.Keep({1, 0, 0, 0}, Picture());
  cache.Keep({1, 1, 0, 0}, Picture());
  ASSERT_NE(cache.Find({1, 0, 0, 0}), nullptr);  // frame 1 is now the least recent
  cache.Keep({1, 2, 0, 0}, Picture());
  EXPECT_NE(cache.Find({1, 0, 0, 0}), nullptr);
  EXPECT_EQ(cache.Find({1, 1, 0, 0}), nullptr);
  EXPECT_NE(cache.Find({1, 2, 0, 0}), nullptr);
}

TEST_F(PictureCacheTest, KeepingAKeyAgainReplacesItsPicture) {
  PictureCache cache(2);
  cache.Keep({1, 0, 0, 0}, Picture());
  const auto second = Picture();
  cache.Keep({1, 0, 0, 0}, second);
  cache.Keep({1, 1, 0, 0}, Picture());
  EXPECT_EQ(cache.Find({1, 0, 0, 0}), second);
  EXPECT_NE(cache.Find({1, 1, 0, 0}), nullptr);
}

TEST_F(PictureCacheTest, AHeldPictureOutlivesClear) {
  PictureCache cache(4);
  auto picture = std::make_shared<PoolPicture>(4, 2);
  picture->Pixels()[0] = 42;
  cache.Keep({1, 0, 0, 0}, picture);
  const std::shared_ptr<const PoolPicture> held = cache.Find({1, 0, 0, 0});
  picture.reset();
  cache.Clear();
  EXPECT_EQ(cache.Find({1, 0, 0, 0}), nullptr);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->Pixels()[0], 42);
}

TEST_F(PictureCacheTest, ThreadsKeepAndFindAtOnce) {
  PictureCache cache(8);
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < 8; ++t)
      threads.emplace_back([&cache, t] {
        for (int i = 0; i < 500; ++i) {
          const PictureKey key{1, (t * 500 + i) % 16, 0, 0};
          if (!cache.Find(key)) cache.Keep(key, std::make_shared<PoolPicture>(2, 2));
        }
      });
  }
  int found = 0;
  for (int frame = 0; frame < 16; ++frame) found += cache.Find({1, frame, 0, 0}) != nullptr;
  EXPECT_EQ(found, 8);
}

}  // namespace
