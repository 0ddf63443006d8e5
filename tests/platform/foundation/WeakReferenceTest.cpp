// The broker protocol: strong count in the broker, weak count, the swap to -10000 at the
// last release, resolving before, after and racing the last release, and the blocks
// freed by the last holder.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Zyl/Allocator.h"
#include "Zyl/BrokeredReferenceCount.h"
#include "Zyl/IWeakReferenceCapable.h"
#include "nuvcore/config/Error.h"

namespace {

using Zyl::InterfaceID;
using Zyl::InterfaceRef;

struct IFirst : ZylUnknown {
  static constexpr InterfaceID kIID{0x1b0c2a11, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
  virtual int First() = 0;
};
struct ISecond : ZylUnknown {
  static constexpr InterfaceID kIID{0x1b0c2a11, 0x0002, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x02}};
  virtual int Second() = 0;
};
constexpr InterfaceID kProbeClassID{0x1b0c2a11, 0x0003, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x03}};

std::atomic<int> gDestroyed{0};
std::atomic<int> gBrokerHoldsAtDestruction{0};

class Probe : public IFirst, public ISecond, public Zyl::IWeakReferenceCapable {
 public:
  static InterfaceRef<Probe> Create(int value) { return Zyl::BrokeredReferenceCount::Create<Probe, IFirst>(value); }

  std::int32_t AddRef() override { return mReferences.AddRef(); }
  std::int32_t Release() override { return mReferences.Release(); }
  Zyl::ResultCode QueryInterface(const InterfaceID& iid, void** out) override {
    const auto result = QueryInterfaceNoAddRef(iid, out);
    if (Zyl::Succeeded(result)) AddRef();
    return result;
  }
  Zyl::ResultCode QueryInterfaceNoAddRef(const InterfaceID& iid, void** out) override {
    if (iid == IFirst::kIID || iid == ZylUnknown::kIID || iid == kProbeClassID)
      *out = static_cast<IFirst*>(this);
    else if (iid == ISecond::kIID)
      *out = static_cast<ISecond*>(this);
    else if (iid == Zyl::IWeakReferenceCapable::kIID)
      *out = static_cast<Zyl::IWeakReferenceCapable*>(this);
    else {
      *out = nullptr;
      return Zyl::kResult_NoInterface;
    }
    return Zyl::kResult_Success;
  }
  Zyl::WeakReference GetWeakReference() override { return mReferences.GetWeakReference(); }
  int First() override { return mValue; }
  int Second() override { return -mValue; }
  std::int32_t StrongCount() const { return mReferences.StrongCount(); }

 private:
  friend class Zyl::BrokeredReferenceCount;
  Probe(const Zyl::WeakReference& references, int value) : mReferences(references), mValue(value) {
    if (value < 0) throw std::invalid_argument("negative");
  }
  ~Probe() override {
    gDestroyed.fetch_add(1);
    // The holds on the broker while the object goes, not counting the copy taken here.
    const Zyl::WeakReference holds = mReferences.GetWeakReference();
    gBrokerHoldsAtDestruction = holds.GetCount()->Get() - 1;
  }

  Zyl::BrokeredReferenceCount mReferences;
  int mValue;
};

class WeakReferenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gDestroyed = 0;
    mBlocksBefore = Zyl::Allocator::LiveBlockCount();
  }
  std::int64_t LiveBlocks() const { return Zyl::Allocator::LiveBlockCount() - mBlocksBefore; }
  std::int64_t mBlocksBefore = 0;
};

TEST_F(WeakReferenceTest, CreationLeavesOneStrongReferenceAndTheObjectsOwnWeakHold) {
  auto probe = Probe::Create(7);
  EXPECT_EQ(probe->StrongCount(), 1);
  EXPECT_EQ(LiveBlocks(), 2) << "broker and weak count";
  const Zyl::WeakReference weak = probe->GetWeakReference();
  EXPECT_EQ(weak.GetCount()->Get(), 2) << "the object's own hold plus this reference";
  EXPECT_EQ(weak->GetObject(), static_cast<ZylUnknown*>(static_cast<IFirst*>(probe.Get())));
}

TEST_F(WeakReferenceTest, EveryPartCountsOnTheSameBroker) {
  auto probe = Probe::Create(1);
  auto second = probe.Query<ISecond>();
  auto weakPart = probe.Query<Zyl::IWeakReferenceCapable>();
  ASSERT_TRUE(second && weakPart);
  EXPECT_EQ(probe->StrongCount(), 3);
  probe.Reset();
  weakPart.Reset();
  EXPECT_EQ(gDestroyed, 0);
  second.Reset();
  EXPECT_EQ(gDestroyed, 1) << "the last release through any part destroys the object";
  EXPECT_EQ(LiveBlocks(), 0);
}

TEST_F(WeakReferenceTest, ResolveBeforeLastReleaseKeepsTheObjectAlive) {
  auto probe = Probe::Create(5);
  const auto weak = probe->GetWeakReference();
  auto resolved = Zyl::BrokeredReferenceCount::Resolve<Probe>(weak, kProbeClassID);
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved.Get(), probe.Get());
  probe.Reset();
  EXPECT_EQ(gDestroyed, 0);
  EXPECT_EQ(resolved->First(), 5);
  resolved.Reset();
  EXPECT_EQ(gDestroyed, 1);
}

TEST_F(WeakReferenceTest, ResolveAfterLastReleaseFailsHoweverOftenItIsTried) {
  auto probe = Probe::Create(5);
  const auto weak = probe->GetWeakReference();
  probe.Reset();
  ASSERT_EQ(gDestroyed, 1);
  EXPECT_EQ(weak->GetObject(), nullptr);
  // More failed resolves than the distance of the destroyed mark from zero.
  for (int i = 0; i < 2 * -Zyl::ReferenceBroker::kDestroyedCount + 10; ++i) ASSERT_FALSE(weak.Resolve()) << i;
  EXPECT_EQ(weak->StrongCount().Get(), Zyl::ReferenceBroker::kDestroyedCount);
  EXPECT_EQ(LiveBlocks(), 2) << "the weak reference still holds the broker and the count";
}

TEST_F(WeakReferenceTest, LastWeakHolderFreesBrokerAndCount) {
  auto probe = Probe::Create(5);
  auto weak = probe->GetWeakReference();
  auto copy = weak;
  EXPECT_EQ(weak.GetCount()->Get(), 3);
  probe.Reset();
  EXPECT_EQ(weak.GetCount()->Get(), 2);
  weak.Reset();
  EXPECT_EQ(LiveBlocks(), 2);
  copy.Reset();
  EXPECT_EQ(LiveBlocks(), 0);
}

TEST_F(WeakReferenceTest, ObjectReleasedWithoutWeakReferencesFreesEverything) {
  Probe::Create(3).Reset();
  EXPECT_EQ(gDestroyed, 1);
  EXPECT_EQ(LiveBlocks(), 0);
}

TEST_F(WeakReferenceTest, ConstructorFailureLeaksNothing) {
  EXPECT_THROW(Probe::Create(-1), std::invalid_argument);
  EXPECT_EQ(LiveBlocks(), 0);
}

TEST_F(WeakReferenceTest, EmptyWeakReferenceResolvesToNothing) {
  const Zyl::WeakReference empty;
  EXPECT_FALSE(empty.Resolve());
  EXPECT_FALSE(Zyl::BrokeredReferenceCount::Resolve<Probe>(empty, kProbeClassID));
}

TEST_F(WeakReferenceTest, BrokerRefusesAnEmptyObjectAndASecondObject) {
  auto weak = Zyl::WeakReference::Create();
  EXPECT_THROW(weak->SetObject(nullptr), nuvcore::config::Error);
  auto probe = Probe::Create(1);
  weak->SetObject(static_cast<IFirst*>(probe.Get()));
  try {
    weak->SetObject(static_cast<IFirst*>(probe.Get()));
    FAIL() << "a second object must be refused";
  } catch (const nuvcore::config::Error& e) {
    EXPECT_STREQ(e.what(), nuvcore::config::kContractViolationKey);
  }
  weak->TakeObject();
}

// One thread drops the last strong reference while another resolves: either the object
// is destroyed and the resolve fails, or the resolve wins and the object lives until the
// resolver lets go. Never both, never twice.
TEST_F(WeakReferenceTest, ResolveRacingTheLastReleaseNeverRevivesNorLeaks) {
  constexpr int kRounds = 2000;
  int resolvedCount = 0;
  for (int round = 0; round < kRounds; ++round) {
    gDestroyed = 0;
    auto probe = Probe::Create(round);
    const auto weak = probe->GetWeakReference();
    std::barrier start(2);
    InterfaceRef<Probe> resolved;
    std::jthread resolver([&] {
      start.arrive_and_wait();
      resolved = Zyl::BrokeredReferenceCount::Resolve<Probe>(weak, kProbeClassID);
    });
    start.arrive_and_wait();
    probe.Reset();
    resolver.join();
    if (resolved) {
      ++resolvedCount;
      ASSERT_EQ(gDestroyed, 0) << "round " << round;
      ASSERT_EQ(resolved->First(), round);
      resolved.Reset();
    }
    ASSERT_EQ(gDestroyed, 1) << "round " << round;
    ASSERT_FALSE(weak.Resolve());
  }
  RecordProperty("resolvedRounds", resolvedCount);
  EXPECT_EQ(LiveBlocks(), 0);
}

// The last Release holds the broker itself while it swaps the count and destroys the
// object: with no weak reference left but the object's own, two holds remain while the
// object goes (the object's and the releasing call's), so the broker outlives the swap
// whatever a resolver does in between.
TEST_F(WeakReferenceTest, TheLastReleaseHoldsTheBrokerWhileTheObjectGoes) {
  InterfaceRef<Probe> probe = Probe::Create(1);
  probe.Reset();
  EXPECT_EQ(gDestroyed, 1);
  EXPECT_EQ(gBrokerHoldsAtDestruction, 2);
  EXPECT_EQ(LiveBlocks(), 0);
}

// The last Release's two steps (count to 0, then the swap to -10000) leave a gap in which
// a weak reference can resolve, release the object (destroying it) and let go of the
// broker; the Release must still find the broker for its swap. Resolvers that hold the
// only other weak references race the last Release, then drop them; under the sanitizers
// a swap on a freed broker is reported, and every round must free everything once.
// Each resolver tries a bounded number of times: resolvers that spun until the object
// was gone kept it alive as long as one of them held a reference, and on fewer cores
// than threads they also kept the releasing thread off the processor, for seconds per
// round. The bound is far more tries than the release takes to arrive on a free machine.
TEST_F(WeakReferenceTest, TheLastReleaseKeepsTheBrokerWhileAResolverLetsGoOfTheLastWeakReference) {
  constexpr int kRounds = 3000;
  constexpr int kResolvers = 3;
  constexpr int kTries = 500;
  for (int round = 0; round < kRounds; ++round) {
    gDestroyed = 0;
    InterfaceRef<Probe> probe = Probe::Create(round);
    std::vector<Zyl::WeakReference> weaks(kResolvers, probe->GetWeakReference());
    std::barrier start(kResolvers + 1);
    {
      std::vector<std::jthread> resolvers;
      for (int r = 0; r < kResolvers; ++r) {
        resolvers.emplace_back([&, r] {
          Zyl::WeakReference weak = std::move(weaks[static_cast<std::size_t>(r)]);
          start.arrive_and_wait();
          // Resolve until the object is gone (or the tries are used), releasing every
          // strong reference won.
          for (int tries = 0; tries < kTries; ++tries)
            if (!Zyl::BrokeredReferenceCount::Resolve<Probe>(weak, kProbeClassID)) break;
          weak = Zyl::WeakReference();
        });
      }
      start.arrive_and_wait();
      probe.Reset();
    }
    ASSERT_EQ(gDestroyed, 1) << "round " << round;
    ASSERT_EQ(LiveBlocks(), 0) << "round " << round;
  }
}

}  // namespace
