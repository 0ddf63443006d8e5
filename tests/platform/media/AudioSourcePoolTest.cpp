// The audio source pool: a source is found again under its whole key and layout only.
#include <gtest/gtest.h>

#include <functional>
#include <latch>
#include <thread>
#include <vector>

#include "FakeClipAudio.h"
#include "Ketl/AudioSourcePool.h"
#include "Ketl/ConformedAudioSourceFile.h"

namespace nmt = nuvmediatypes;
using mediatest::FakeClipAudio;
using nuvcore::utility::Guid;

namespace {

// Defaults for the whole key, so that a test can change one field and leave the rest equal. Two
// default keys are equal in content though each builds its own data block.
struct Key {
  Guid documentID{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  std::uint64_t value = 7;
  nmt::FrameRate rate = nmt::FrameRate::FromRate(48000);
  nmt::TickTime duration{705600000};
  Guid contentID{9, 9, 9, {9, 9, 9, 9, 9, 9, 9, 9}};
  Quor::BinaryData data{"prefs", 5};
  // Has to match the layout of the two-channel clip the fixture's sources read, since a lookup
  // under any other layout misses.
  nmt::AudioChannelLayout layout = nmt::MakeChannelLayout({100, 101});
};

class AudioSourcePoolTest : public ::testing::Test {
 protected:
  // Each call makes a new source over the same clip, so the tests tell sources apart by pointer
  // and not by what they play.
  Zyl::InterfaceRef<Velm::IAudioSourceFile> MakeSource(std::int64_t rate = 48000) {
    return Ketl::ConformedAudioSourceFile::Create(mClip->AsAudio(), {}, nmt::FrameRate::FromRate(rate), u"Clip", {},
                                                  {}, u"/clip.splx", 0, {});
  }
  Zyl::InterfaceRef<Velm::IAudioSourceFile> Find(Ketl::AudioSourcePool& pool, const Key& k) {
    return pool.FindAudioSource(k.documentID, k.value, k.rate, k.duration, k.contentID, k.data, k.layout);
  }
  // The layout is left out here although Find passes it: when adding, the pool can learn it only
  // from the source itself.
  bool Add(Ketl::AudioSourcePool& pool, const Key& k, const Zyl::InterfaceRef<Velm::IAudioSourceFile>& source) {
    return pool.AddAudioSource(k.documentID, k.value, k.rate, k.duration, k.contentID, k.data, source);
  }

  Zyl::InterfaceRef<FakeClipAudio> mClip = FakeClipAudio::Create(48000, {440.0, 660.0}, 1.0);
};

TEST_F(AudioSourcePoolTest, FindsARegisteredSourceUnderTheSameKey) {
  Ketl::AudioSourcePool pool;
  const Key key;
  auto source = MakeSource();
  EXPECT_FALSE(Find(pool, key));
  ASSERT_TRUE(Add(pool, key, source));
  EXPECT_EQ(Find(pool, key).Get(), source.Get());

  Key equalCopy;
  equalCopy.data = Quor::BinaryData("prefs", 5);  // another block with the same bytes
  EXPECT_EQ(Find(pool, equalCopy).Get(), source.Get());
}

TEST_F(AudioSourcePoolTest, MissesWhenAnyPartOfTheKeyDiffers) {
  Ketl::AudioSourcePool pool;
  ASSERT_TRUE(Add(pool, Key{}, MakeSource()));
  // Each change is applied to a fresh default key, so exactly one part differs per round. "prefz"
  // has the length of "prefs", which makes the bytes count and not just the size, and the last
  // entry holds the same two channels in the other order.
  const std::pair<const char*, std::function<void(Key&)>> changes[] = {
      {"document", [](Key& k) { k.documentID = Guid::CreateUnique(); }},
      {"host value", [](Key& k) { k.value = 8; }},
      {"sample rate", [](Key& k) { k.rate = nmt::FrameRate::FromRate(44100); }},
      {"duration", [](Key& k) { k.duration = nmt::TickTime(1); }},
      {"content", [](Key& k) { k.contentID = Guid::CreateUnique(); }},
      {"data bytes", [](Key& k) { k.data = Quor::BinaryData("prefz", 5); }},
      {"no data", [](Key& k) { k.data = Quor::BinaryData(); }},
      {"channel layout", [](Key& k) { k.layout = nmt::MakeChannelLayout({101, 100}); }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    Key key;
    change(key);
    EXPECT_FALSE(Find(pool, key));
  }
}

TEST_F(AudioSourcePoolTest, KeepsTheFirstSourceOfAKeyAndOnePerRate) {
  Ketl::AudioSourcePool pool;
  auto first = MakeSource();
  ASSERT_TRUE(Add(pool, Key{}, first));
  // Both adds meet a key that is already taken: they return false, and neither the new source nor
  // the empty reference displaces the first.
  EXPECT_FALSE(Add(pool, Key{}, MakeSource()));
  EXPECT_FALSE(Add(pool, Key{}, {}));
  EXPECT_EQ(Find(pool, Key{}).Get(), first.Get());

  Key other;
  // The rate is part of the key, so the 44100 source gets an entry beside the 48000 one and the
  // count becomes 2.
  other.rate = nmt::FrameRate::FromRate(44100);
  auto second = MakeSource(44100);
  ASSERT_TRUE(Add(pool, other, second));
  EXPECT_EQ(Find(pool, other).Get(), second.Get());
  EXPECT_EQ(Find(pool, Key{}).Get(), first.Get());
  EXPECT_EQ(pool.GetCount(), 2u);
}

// A maker replacing a stale source removes exactly the one it found: not a newer source
// another thread put under the key meanwhile, nor one under another key.
TEST_F(AudioSourcePoolTest, RemovesAKeysSourceOnlyWhenItIsTheOneNamed) {
  Ketl::AudioSourcePool pool;
  auto stale = MakeSource();
  auto other = MakeSource();
  Key another;
  another.value = 8;
  ASSERT_TRUE(Add(pool, Key{}, stale));
  ASSERT_TRUE(Add(pool, another, other));
  const Key k;
  // The source named here is in the pool, but under the other key. Removal has to compare it with
  // what k holds, and an empty reference must not act as a wildcard.
  EXPECT_FALSE(pool.RemoveAudioSource(k.documentID, k.value, k.rate, k.duration, k.contentID, k.data, other));
  EXPECT_FALSE(pool.RemoveAudioSource(k.documentID, k.value, k.rate, k.duration, k.contentID, k.data, {}));
  EXPECT_EQ(Find(pool, k).Get(), stale.Get());
  // A new data block with equal bytes shows that removal, like lookup, goes by the content of the
  // data and not by its address.
  EXPECT_TRUE(pool.RemoveAudioSource(k.documentID, k.value, k.rate, k.duration, k.contentID,
                                     Quor::BinaryData("prefs", 5), stale));
  EXPECT_FALSE(Find(pool, k));
  // The entry is already gone, so repeating the removal returns false and leaves the other key's
  // source in place.
  EXPECT_FALSE(pool.RemoveAudioSource(k.documentID, k.value, k.rate, k.duration, k.contentID, k.data, stale));
  EXPECT_EQ(Find(pool, another).Get(), other.Get());
  // The key is free again for the replacement.
  auto replacement = MakeSource();
  EXPECT_TRUE(Add(pool, k, replacement));
  EXPECT_EQ(Find(pool, k).Get(), replacement.Get());
  EXPECT_EQ(pool.GetCount(), 2u);
}

TEST_F(AudioSourcePoolTest, DropsTheLeastRecentlyUsedBeyondItsCapacity) {
  Ketl::AudioSourcePool pool(2);
  Key a, b, c;
  b.value = 2;
  c.value = 3;
  ASSERT_TRUE(Add(pool, a, MakeSource()));
  ASSERT_TRUE(Add(pool, b, MakeSource()));
  // This lookup counts as a use. The order from oldest to newest becomes b, a, so adding c to a
  // full pool of two drops b; without the lookup a would go.
  ASSERT_TRUE(Find(pool, a));
  ASSERT_TRUE(Add(pool, c, MakeSource()));
  EXPECT_TRUE(Find(pool, a));
  EXPECT_FALSE(Find(pool, b));
  EXPECT_TRUE(Find(pool, c));
  // Lowering the capacity evicts at once, from two entries to one, without waiting for the next
  // add.
  pool.SetCapacity(1);
  EXPECT_EQ(pool.GetCount(), 1u);
  pool.Clear();
  EXPECT_EQ(pool.GetCount(), 0u);
}

TEST_F(AudioSourcePoolTest, ThreadsThatFindOrAddAgreeOnOneSourcePerKey) {
  constexpr int kThreads = 8;
  constexpr std::uint64_t kKeys = 4;
  Ketl::AudioSourcePool pool;
  // The candidates are made before the threads start and held until the test ends. No address can
  // be reused by another source, so comparing the raw pointers in seen is sound.
  std::vector<Zyl::InterfaceRef<Velm::IAudioSourceFile>> candidates;
  for (int t = 0; t < kThreads; ++t) candidates.push_back(MakeSource());
  std::vector<std::vector<Velm::IAudioSourceFile*>> seen(kThreads, std::vector<Velm::IAudioSourceFile*>(kKeys));
  // Lets the threads loose together, so that several of them are likely to miss the same key at
  // once.
  std::latch start(kThreads);
  std::vector<std::jthread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (std::uint64_t k = 0; k < kKeys; ++k) {
        Key key;
        key.value = k;
        // Another thread may add a source between this miss and the add. The add then returns
        // false, which is ignored on purpose: the lookup that follows gives the winner's source in
        // either case.
        if (!Find(pool, key)) Add(pool, key, candidates[t]);
        // Each thread writes only its own row, so seen needs no lock; the rows are compared after
        // all threads have been joined.
        seen[t][k] = Find(pool, key).Get();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(pool.GetCount(), kKeys);
  for (std::uint64_t k = 0; k < kKeys; ++k) {
    ASSERT_NE(seen[0][k], nullptr);
    for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t][k], seen[0][k]) << "key " << k;
  }
}

TEST_F(AudioSourcePoolTest, CreateHandsOutTheOneProcessPool) {
  auto pool = Ketl::AudioSourcePool::Create();
  ASSERT_TRUE(pool);
  EXPECT_EQ(Ketl::AudioSourcePool::Create().get(), pool.get());
  // Succeeds only if nothing is left under the default key in this pool, which is shared across
  // the process.
  ASSERT_TRUE(Add(*pool, Key{}, MakeSource()));
  EXPECT_TRUE(Find(*Ketl::AudioSourcePool::Create(), Key{}));
  // The shared pool outlives this test, so its entry is cleared lest a later user find it.
  pool->Clear();
}

}  // namespace
