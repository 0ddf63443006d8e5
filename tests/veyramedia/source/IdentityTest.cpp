// VeyraSource as a component: creation, the identity table, reference counting through
// all eight parts, weak references resolved before, after and racing the last release,
// and the blocks of the broker and the weak count freed at the end.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

#include "Zyl/Allocator.h"
#include "nuvcore/config/Error.h"
#include "source/VeyraSource.h"
#include "FakeLinkSource.h"

namespace {

using VeyraMedia::VeyraSource;
using VeyraMediaTest::FakeLinkSource;
using Zyl::InterfaceRef;

// Follows a VeyraSource from creation to the release of its last block, using two gauges.
// SourceAlive watches the use count of mLink, which the source shares while it exists, and
// LiveBlocks counts allocator blocks against the number taken in SetUp. The two can disagree: a
// weak reference keeps the broker and the weak count allocated after the source itself is gone.
// Tests that read LiveBlocks therefore have to drop their weak references before they expect 0.
// Identity is checked by comparing raw addresses, because each part of the object has its own.
class SourceIdentityTest : public ::testing::Test {
 protected:
  void SetUp() override { mBlocksBefore = Zyl::Allocator::LiveBlockCount(); }

  InterfaceRef<VeyraSource> Make(std::uint32_t clipID = 0) {
    InterfaceRef<VeyraSource> source;
    EXPECT_EQ(VeyraSource::CreateSource(source, mLink, clipID), Zyl::kResult_Success);
    return source;
  }
  // A difference from the baseline, so blocks that already existed when the test began do not
  // disturb the result.
  std::int64_t LiveBlocks() const { return Zyl::Allocator::LiveBlockCount() - mBlocksBefore; }
  // The source holds one reference to the link source while it lives.
  bool SourceAlive() const { return mLink.use_count() > 1; }

  // The fixture's own reference makes the use count 1; a living source raises it to 2. A test that
  // stored another copy would make SourceAlive answer true for good.
  boost::shared_ptr<FakeLinkSource> mLink = FakeLinkSource::Make();
  std::int64_t mBlocksBefore = 0;
};

TEST_F(SourceIdentityTest, CreationHandsOutOneStrongReferenceAndHoldsTheLinkSource) {
  auto source = Make(7);
  ASSERT_TRUE(source);
  EXPECT_EQ(source->StrongCount(), 1);
  EXPECT_EQ(source->GetClipID(), 7u);
  EXPECT_TRUE(SourceAlive());
  EXPECT_EQ(LiveBlocks(), 2) << "the broker and the weak count";
  const Zyl::WeakReference weak = source->GetWeakReference();
  EXPECT_EQ(weak.GetCount()->Get(), 2) << "the object's own hold plus this reference";
  // The cast goes by way of ISource because several parts have a ZylUnknown base of their own, and
  // a direct cast would be ambiguous. The ISource one serves as the identity of the object.
  EXPECT_EQ(weak->GetObject(), static_cast<ZylUnknown*>(static_cast<Quor::ISource*>(source.Get())));
}

TEST_F(SourceIdentityTest, CreationIntoAHeldReferenceReleasesTheEarlierSource) {
  auto other = FakeLinkSource::Make();
  InterfaceRef<VeyraSource> source;
  ASSERT_EQ(VeyraSource::CreateSource(source, other, 0), Zyl::kResult_Success);
  ASSERT_EQ(other.use_count(), 2);
  ASSERT_EQ(VeyraSource::CreateSource(source, mLink, 0), Zyl::kResult_Success);
  // Back from 2 to 1: storing the new source released the only strong reference to the earlier
  // one.
  EXPECT_EQ(other.use_count(), 1) << "the earlier source was destroyed";
  EXPECT_TRUE(SourceAlive());
  source.Reset();
  EXPECT_EQ(LiveBlocks(), 0);
}

TEST_F(SourceIdentityTest, AnEmptyLinkSourceIsAContractViolation) {
  InterfaceRef<VeyraSource> source;
  // Reported by an exception and not by a result code. The reference stays empty and no block is
  // left behind.
  EXPECT_THROW(VeyraSource::CreateSource(source, {}, 0), nuvcore::config::Error);
  EXPECT_FALSE(source);
  EXPECT_EQ(LiveBlocks(), 0);
}

struct TableRow {
  const char* name;
  Zyl::InterfaceID iid;
  void* (*expected)(VeyraSource*);
};

// Expected addresses come from compile-time casts, which apply the offset of each base. The class
// identifier and ZylUnknown share the ISource address. A part added to the source's table needs a
// row here to be covered.
const TableRow kIdentityTable[] = {
    {"ISource", Quor::ISource::kIID, [](VeyraSource* s) -> void* { return static_cast<Quor::ISource*>(s); }},
    {"IVideoSource", Hulm::IVideoSource::kIID,
     [](VeyraSource* s) -> void* { return static_cast<Hulm::IVideoSource*>(s); }},
    {"IAsyncVideoSource", Hulm::IAsyncVideoSource::kIID,
     [](VeyraSource* s) -> void* { return static_cast<Hulm::IAsyncVideoSource*>(s); }},
    {"IAudioSource", Velm::IAudioSource::kIID,
     [](VeyraSource* s) -> void* { return static_cast<Velm::IAudioSource*>(s); }},
    {"ISequentialAudioSource", Velm::ISequentialAudioSource::kIID,
     [](VeyraSource* s) -> void* { return static_cast<Velm::ISequentialAudioSource*>(s); }},
    {"ICheckedAudioSource", Velm::ICheckedAudioSource::kIID,
     [](VeyraSource* s) -> void* { return static_cast<Velm::ICheckedAudioSource*>(s); }},
    {"IRenderableExtendedStillInfo", Quor::IRenderableExtendedStillInfo::kIID,
     [](VeyraSource* s) -> void* { return static_cast<Quor::IRenderableExtendedStillInfo*>(s); }},
    {"ISmartRenderSegmentInfo", Quor::ISmartRenderSegmentInfo::kIID,
     [](VeyraSource* s) -> void* { return static_cast<Quor::ISmartRenderSegmentInfo*>(s); }},
    {"kVeyraSourceClassID", VeyraMedia::kVeyraSourceClassID,
     [](VeyraSource* s) -> void* { return static_cast<Quor::ISource*>(s); }},
    {"ZylUnknown", ZylUnknown::kIID, [](VeyraSource* s) -> void* { return static_cast<Quor::ISource*>(s); }},
};

TEST_F(SourceIdentityTest, EveryIdentifierOfTheTableAnswersItsPartAndAddsOneReference) {
  auto source = Make();
  for (const TableRow& row : kIdentityTable) {
    SCOPED_TRACE(row.name);
    void* out = nullptr;
    ASSERT_EQ(source->QueryInterfaceNoAddRef(row.iid, &out), Zyl::kResult_Success);
    EXPECT_EQ(out, row.expected(source.Get()));
    EXPECT_EQ(source->StrongCount(), 1) << "QueryInterfaceNoAddRef adds nothing";

    // Cleared so that the pointer left by the call above cannot pass for the answer of this one.
    out = nullptr;
    ASSERT_EQ(source->QueryInterface(row.iid, &out), Zyl::kResult_Success);
    EXPECT_EQ(out, row.expected(source.Get()));
    EXPECT_EQ(source->StrongCount(), 2);
    // Gives back the reference that QueryInterface added, so each row starts from a count of 1.
    static_cast<ZylUnknown*>(static_cast<Quor::ISource*>(source.Get()))->Release();
    EXPECT_EQ(source->StrongCount(), 1);
  }
}

TEST_F(SourceIdentityTest, TheClassIdentifierReachesTheStartOfTheObject) {
  auto source = Make();
  void* out = nullptr;
  ASSERT_EQ(source->QueryInterfaceNoAddRef(VeyraMedia::kVeyraSourceClassID, &out), Zyl::kResult_Success);
  // Whoever asks by class identifier gets a void pointer and treats it as a VeyraSource. That
  // holds just as long as ISource remains the first base.
  EXPECT_EQ(out, static_cast<void*>(source.Get())) << "the ISource part is the first base";
}

// IWeakReferenceCapable is a real base of the source and yet is not answered by query; it is
// reached by plain conversion from the object, as the next test does.
TEST_F(SourceIdentityTest, IdentifiersOutsideTheTableAnswerNoInterface) {
  auto source = Make();
  const struct {
    const char* name;
    Zyl::InterfaceID iid;
  } kOutside[] = {
      {"IWeakReferenceCapable", Zyl::IWeakReferenceCapable::kIID},
      {"IVideoFrame", Quor::IVideoFrame::kIID},
      {"unknown", Zyl::InterfaceID{0x12345678, 0x1234, 0x4234, {0x82, 0x34, 0, 0, 0, 0, 0, 1}}},
  };
  for (const auto& row : kOutside) {
    SCOPED_TRACE(row.name);
    // A non-null start value, so the null check below proves that a refused query writes the
    // output.
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(source->QueryInterface(row.iid, &out), Zyl::kResult_NoInterface);
    EXPECT_EQ(out, nullptr);
    out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(source->QueryInterfaceNoAddRef(row.iid, &out), Zyl::kResult_NoInterface);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(source->StrongCount(), 1);
  }
}

TEST_F(SourceIdentityTest, TheWeakReferencePartWorksWhenReachedThroughTheObject) {
  auto source = Make();
  Zyl::IWeakReferenceCapable* part = source.Get();
  const Zyl::WeakReference weak = part->GetWeakReference();
  EXPECT_EQ(weak.GetCount()->Get(), 2);
  EXPECT_EQ(weak.Resolve().Get(), static_cast<ZylUnknown*>(static_cast<Quor::ISource*>(source.Get())));
}

// The reference-counting slots of each part, reached through that part's own table.
ZylUnknown* PartAsUnknown(VeyraSource* source, int part) {
  // Each case converts through a different base, so the call that follows uses that base's table.
  // Index 7 falls to the default branch; the loops over the parts have to stay within 0 to 7.
  switch (part) {
    case 0: return static_cast<Quor::ISource*>(source);
    case 1: return static_cast<Hulm::IVideoSource*>(source);
    case 2: return static_cast<Hulm::IAsyncVideoSource*>(source);
    case 3: return static_cast<Velm::IAudioSource*>(source);
    case 4: return static_cast<Velm::ISequentialAudioSource*>(source);
    case 5: return static_cast<Quor::IRenderableExtendedStillInfo*>(source);
    case 6: return static_cast<Quor::ISmartRenderSegmentInfo*>(source);
    default: return static_cast<Zyl::IWeakReferenceCapable*>(source);
  }
}

TEST_F(SourceIdentityTest, EveryPartCountsOnTheSameBroker) {
  auto source = Make();
  VeyraSource* object = source.Get();
  for (int part = 0; part < 8; ++part) {
    SCOPED_TRACE(part);
    // The count starts at 1 from the creation, so part 0 answers 2 and part 7 answers 9.
    EXPECT_EQ(PartAsUnknown(object, part)->AddRef(), 2 + part);
    void* out = nullptr;
    ASSERT_EQ(PartAsUnknown(object, part)->QueryInterfaceNoAddRef(Quor::ISource::kIID, &out), Zyl::kResult_Success);
    EXPECT_EQ(out, static_cast<Quor::ISource*>(object));
  }
  EXPECT_EQ(object->StrongCount(), 9);
  // Gives up the reference without releasing it. From here the nine counts are returned by hand
  // through the raw pointer, and the smart reference must not release a tenth time.
  source.Detach();
  for (int part = 7; part >= 0; --part) {
    SCOPED_TRACE(part);
    // Asserted before each release, since a source destroyed too early would make the next call
    // touch freed memory. Part 7 then answers 8 and part 0 answers 1.
    ASSERT_TRUE(SourceAlive());
    EXPECT_EQ(PartAsUnknown(object, part)->Release(), part + 1);
  }
  // The reference of the creation, given back through the audio part.
  EXPECT_EQ(PartAsUnknown(object, 3)->Release(), 0);
  EXPECT_FALSE(SourceAlive()) << "the last release through any part destroys the object";
  EXPECT_EQ(LiveBlocks(), 0);
}

TEST_F(SourceIdentityTest, SourceSlot7AnswersANewReferenceToTheSourcePart) {
  auto source = Make();
  {
    // The inner scope ends the new reference, so the count can be seen to go to 2 and back to 1.
    const InterfaceRef<Quor::ISource> again = source->SourceSlot7();
    EXPECT_EQ(again.Get(), static_cast<Quor::ISource*>(source.Get()));
    EXPECT_EQ(source->StrongCount(), 2);
  }
  EXPECT_EQ(source->StrongCount(), 1);
}

TEST_F(SourceIdentityTest, ResolveBeforeTheLastReleaseKeepsTheSourceAlive) {
  auto source = Make(3);
  const Zyl::WeakReference weak = source->GetWeakReference();
  // Resolving by class identifier yields the start of the object, which is what makes it usable as
  // a VeyraSource. The result is a strong reference of its own.
  auto resolved = Zyl::BrokeredReferenceCount::Resolve<VeyraSource>(weak, VeyraMedia::kVeyraSourceClassID);
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved.Get(), source.Get());
  // Drops the original reference; the resolved one is now the only thing that keeps the source
  // alive.
  source.Reset();
  EXPECT_TRUE(SourceAlive());
  EXPECT_EQ(resolved->GetClipID(), 3u);
  resolved.Reset();
  EXPECT_FALSE(SourceAlive());
  EXPECT_EQ(LiveBlocks(), 2) << "the weak reference still holds the broker and the count";
}

TEST_F(SourceIdentityTest, ResolveAfterTheLastReleaseFails) {
  auto source = Make();
  Zyl::WeakReference weak = source->GetWeakReference();
  source.Reset();
  EXPECT_FALSE(SourceAlive());
  EXPECT_FALSE(Zyl::BrokeredReferenceCount::Resolve<VeyraSource>(weak, VeyraMedia::kVeyraSourceClassID));
  EXPECT_FALSE(weak.Resolve());
  // The broker can still be read here because the weak reference holds it. Its strong count rests
  // at the destroyed mark, which makes later resolves fail.
  EXPECT_EQ(weak->StrongCount().Get(), Zyl::ReferenceBroker::kDestroyedCount);
  EXPECT_EQ(LiveBlocks(), 2);
  weak.Reset();
  EXPECT_EQ(LiveBlocks(), 0) << "the last weak holder frees the broker and the count";
}

// Resolvers race the last release: each resolve either fails or yields a live source,
// the source is destroyed once, after the last strong reference, and nothing leaks.
TEST_F(SourceIdentityTest, ResolvesRacingTheLastReleaseNeverReachADestroyedSource) {
  constexpr int kResolvers = 4;
  constexpr int kRounds = 200;
  for (int round = 0; round < kRounds; ++round) {
    auto source = Make(9);
    const Zyl::WeakReference weak = source->GetWeakReference();
    // Four resolvers and the test thread, five in all, so that the resolves and the release begin
    // as close together as possible.
    std::barrier start(kResolvers + 1);
    std::atomic<int> wrongClip{0};
    std::vector<std::jthread> resolvers;
    for (int i = 0; i < kResolvers; ++i) {
      // The weak reference is captured by value: each thread works with its own, while the counter
      // and the barrier are shared by reference.
      resolvers.emplace_back([&, weak] {
        start.arrive_and_wait();
        for (int attempt = 0; attempt < 20; ++attempt) {
          auto resolved = Zyl::BrokeredReferenceCount::Resolve<VeyraSource>(weak, VeyraMedia::kVeyraSourceClassID);
          // The first failure ends the thread, since a destroyed source does not come back. A
          // successful resolve is released at the end of each attempt.
          if (!resolved) return;
          // Reads from the resolved object to show that it is still intact; a mismatch is counted
          // here and asserted once on the test thread.
          if (resolved->GetClipID() != 9u) wrongClip.fetch_add(1);
        }
      });
    }
    start.arrive_and_wait();
    // Not necessarily the last release: a resolver may hold a strong reference at this moment, and
    // the source then ends on that thread.
    source.Reset();
    // Joined before the checks, because until then a resolver could still keep the source alive.
    for (auto& resolver : resolvers) resolver.join();
    ASSERT_EQ(wrongClip.load(), 0);
    ASSERT_FALSE(SourceAlive()) << "round " << round;
    ASSERT_FALSE(weak.Resolve());
  }
  EXPECT_EQ(LiveBlocks(), 0);
}

}  // namespace
