// The exported entry points: start-up and shut-down counting, the progress station,
// the source selector, the debug entry and IsMediaVeyra.
#include <gtest/gtest.h>

#include <atomic>

#include "Ketl/MediaModuleRegistry.h"
#include "VeyraMedia/ClassIDs.h"
#include "VeyraMedia/Exports.h"
#include "Zyl/ClassFactory.h"
#include "Zyl/StationRegistry.h"
#include "entry/LibraryState.h"
#include "module/VeyraMediaModule.h"
#include "nuvcore/debug/DebugDatabase.h"

namespace {

using nuvcore::utility::Guid;
using nuvcore::utility::UTF16String;

// The list comes through the class factory, so a registry whose class is not registered gives an
// empty list instead of a null dereference. Each element holds a reference to its module, so a
// test that counts references must drop the list first.
std::vector<Zyl::InterfaceRef<Ketl::IMediaModule>> RegisteredModules() {
  auto registry = Zyl::CreateClassInstanceRef<Ketl::IMediaModuleRegistry>(VeyraMedia::kMediaModuleRegistryClassID);
  return registry ? registry->GetMediaModules() : std::vector<Zyl::InterfaceRef<Ketl::IMediaModule>>{};
}

// The library state, the class factory, the registry's list and the debug entries outlive a test,
// so the fixture registers the registry class before each test and undoes what the test left
// behind after it.
class EntryPointsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Ketl::MediaModuleRegistry::RegisterClass();
    // A count left over from an earlier test would make the first Initialize only add to it, and
    // no start-up would be tested.
    ASSERT_EQ(VeyraMedia::LibraryState::Get().useCount, 0);
  }
  // Shutdown runs once for each Initialize still open, so a test may end, or stop at a failed
  // assertion, at any count.
  void TearDown() override {
    while (VeyraMedia::LibraryState::Get().useCount > 0) VeyraMedia::Shutdown();
    // The loop above does nothing when a test set a selector without Initialize. Such a selector
    // may hold references to locals of the finished test, so it is emptied here too.
    VeyraMedia::SetSelectSource({});
    // The last Shutdown leaves the module in the registry, so the list has to be emptied
    // separately.
    Ketl::MediaModuleRegistry::Clear();
    nuvcore::debug::DebugDatabase::Instance().RemoveEntry(u8"AllowVeyraToOwnProjectType");
  }
};

TEST_F(EntryPointsTest, RegistryQueryWithoutAnOutPointerFailsAndAddsNothing) {
  const auto registry =
      Zyl::CreateClassInstanceRef<Ketl::IMediaModuleRegistry>(VeyraMedia::kMediaModuleRegistryClassID);
  ASSERT_TRUE(registry);
  // AddRef answers the new count, so one less is the count before the call: with one holder it
  // answers 2 and `held` is 1. The Release below takes the probe's own reference back.
  const std::int32_t held = registry->AddRef() - 1;
  registry->Release();
  // The answer has to be the same whichever interface is asked for, and from both query methods.
  for (const auto& iid : {Ketl::IMediaModuleRegistry::kIID, ZylUnknown::kIID, Ketl::IMediaModule::kIID}) {
    SCOPED_TRACE(iid.AsStdString());
    EXPECT_EQ(registry->QueryInterfaceNoAddRef(iid, nullptr), Zyl::kResult_Failure);
    EXPECT_EQ(registry->QueryInterface(iid, nullptr), Zyl::kResult_Failure);
  }
  // Measured the same way as `held`, so a reference taken by one of the six failed queries would
  // show as a higher number.
  EXPECT_EQ(registry->AddRef() - 1, held) << "no reference was taken";
  registry->Release();
}

TEST_F(EntryPointsTest, FirstInitializeRegistersClassModuleAndStation) {
  // The station's identifier can be had before start-up; only its registration waits for
  // Initialize. The last check compares against this value.
  const auto station = VeyraMedia::GetProgressStation();
  EXPECT_FALSE(Zyl::StationRegistry::IsRegistered(station));
  EXPECT_EQ(VeyraMedia::Initialize(), 0);
  EXPECT_TRUE(Zyl::ClassFactory::IsRegistered(VeyraMedia::kVeyraMediaModuleClassID));
  EXPECT_EQ(Zyl::ClassFactory::GetClassName(VeyraMedia::kVeyraMediaModuleClassID), "VeyraMediaModule");
  EXPECT_TRUE(Zyl::StationRegistry::IsRegistered(station));
  auto modules = RegisteredModules();
  ASSERT_EQ(modules.size(), 1u);
  EXPECT_EQ(modules[0]->GetModuleName(), UTF16String(u"Veyra Media"));
  // The references in the list would be counted as well, so they go before the count is read.
  modules.clear();
  EXPECT_EQ(VeyraMedia::VeyraMediaModule::CurrentCount(), 1) << "only the registry holds the module";
  EXPECT_EQ(VeyraMedia::GetProgressStation(), station);
}

TEST_F(EntryPointsTest, LaterInitializeOnlyCountsAndStationLivesUntilTheLastShutdown) {
  ASSERT_EQ(VeyraMedia::Initialize(), 0);
  // Set between the two Initialize calls, so the selector has to survive both the second start and
  // the first Shutdown. The use count runs 1, 2, 1, 0.
  VeyraMedia::SetSelectSource([](UTF16String&, Guid&) { return Zyl::kResult_Success; });
  EXPECT_EQ(VeyraMedia::Initialize(), 0);
  EXPECT_EQ(RegisteredModules().size(), 1u);
  VeyraMedia::Shutdown();
  const auto station = VeyraMedia::GetProgressStation();
  EXPECT_TRUE(Zyl::StationRegistry::IsRegistered(station));
  UTF16String path = u"/p.splx";
  Guid id;
  EXPECT_EQ(VeyraMedia::SelectSource(path, id), 0) << "the selector stays installed";
  VeyraMedia::Shutdown();
  EXPECT_FALSE(Zyl::StationRegistry::IsRegistered(station));
  EXPECT_EQ(VeyraMedia::SelectSource(path, id), Zyl::kResult_Failure) << "the last Shutdown empties the selector";
  EXPECT_EQ(RegisteredModules().size(), 1u) << "the registry keeps its module";
}

TEST_F(EntryPointsTest, InitializeAfterTheLastShutdownStartsAgain) {
  ASSERT_EQ(VeyraMedia::Initialize(), 0);
  VeyraMedia::Shutdown();
  // The registry still lists the module from the first round, so this start meets an entry that is
  // already there.
  ASSERT_EQ(VeyraMedia::Initialize(), 0);
  EXPECT_TRUE(Zyl::StationRegistry::IsRegistered(VeyraMedia::GetProgressStation()));
  EXPECT_EQ(RegisteredModules().size(), 1u) << "the same module object is not listed twice";
}

TEST_F(EntryPointsTest, MissingRegistryThrowsAndALaterInitializeTriesAgain) {
  // SetUp registered this class. Without it no registry can be created, and start-up ends in the
  // exception for a null interface.
  ASSERT_TRUE(Zyl::ClassFactory::UnregisterZylClass(VeyraMedia::kMediaModuleRegistryClassID));
  try {
    VeyraMedia::Initialize();
    // FAIL returns from the test rather than throwing, so the handler below does not catch it;
    // TearDown still runs.
    FAIL() << "Initialize must throw without a registry";
  } catch (const Zyl::NullInterfaceException& e) {
    EXPECT_STREQ(e.what(), "A NULL interface pointer has been dereferenced.");
  }
  // A failed start leaves the count at 0 and no station, so the next Initialize is again a first
  // one. The module's class does stay registered.
  EXPECT_FALSE(Zyl::StationRegistry::IsRegistered(VeyraMedia::GetProgressStation()));
  EXPECT_EQ(VeyraMedia::LibraryState::Get().useCount, 0);
  EXPECT_TRUE(Zyl::ClassFactory::IsRegistered(VeyraMedia::kVeyraMediaModuleClassID));
  EXPECT_EQ(VeyraMedia::VeyraMediaModule::CurrentCount(), VeyraMedia::VeyraMediaModule::kUnbuiltCount)
      << "the module made during the failed start-up was released";

  Ketl::MediaModuleRegistry::RegisterClass();
  EXPECT_EQ(VeyraMedia::Initialize(), 0);
  EXPECT_TRUE(Zyl::StationRegistry::IsRegistered(VeyraMedia::GetProgressStation()));
  EXPECT_EQ(RegisteredModules().size(), 1u);
}

TEST_F(EntryPointsTest, ShutdownWithoutInitializeIsIgnored) {
  // If this call took the count below 0, the Initialize that follows would not bring it to 1.
  VeyraMedia::Shutdown();
  EXPECT_EQ(VeyraMedia::LibraryState::Get().useCount, 0);
  EXPECT_EQ(VeyraMedia::Initialize(), 0);
  EXPECT_TRUE(Zyl::StationRegistry::IsRegistered(VeyraMedia::GetProgressStation()));
}

TEST_F(EntryPointsTest, SelectSourceWithoutSelectorLeavesItsArgumentsAlone) {
  UTF16String path = u"/work/Edit.splx";
  Guid id = Guid::CreateUnique();
  const Guid before = id;
  EXPECT_EQ(VeyraMedia::SelectSource(path, id), Zyl::kResult_Failure);
  // An explicitly empty selector has to behave like one that was never set.
  VeyraMedia::SetSelectSource({});
  EXPECT_EQ(VeyraMedia::SelectSource(path, id), Zyl::kResult_Failure);
  EXPECT_EQ(path, UTF16String(u"/work/Edit.splx"));
  EXPECT_EQ(id, before);
}

TEST_F(EntryPointsTest, SelectorGetsBothArgumentsByReferenceAndItsResultIsPassedOn) {
  const Guid chosen = Guid::CreateUnique();
  VeyraMedia::SetSelectSource([&](UTF16String& path, Guid& id) {
    path += u".chosen";
    id = chosen;
    // The code has to come back unchanged, not reduced to plain success or failure.
    return static_cast<Zyl::ResultCode>(0xa0001234u);
  });
  UTF16String path = u"/p";
  Guid id;
  EXPECT_EQ(VeyraMedia::SelectSource(path, id), static_cast<Zyl::ResultCode>(0xa0001234u));
  EXPECT_EQ(path, UTF16String(u"/p.chosen"));
  EXPECT_EQ(id, chosen);
}

TEST_F(EntryPointsTest, ReplacedSelectorIsDestroyedAfterTheReplacement) {
  // Copies of a Tracker share one int, so the weak pointer expires only when the last copy is
  // destroyed, however often the selector was copied on its way in.
  struct Tracker {
    std::shared_ptr<int> alive = std::make_shared<int>(0);
    Zyl::ResultCode operator()(UTF16String&, Guid&) const { return 1; }
  };
  std::weak_ptr<int> first;
  {
    Tracker tracker;
    first = tracker.alive;
    VeyraMedia::SetSelectSource(tracker);
  }
  // The local tracker is gone by now, so only the installed selector can keep the int alive.
  EXPECT_FALSE(first.expired());
  VeyraMedia::SetSelectSource([](UTF16String&, Guid&) { return 2; });
  EXPECT_TRUE(first.expired());
  UTF16String path;
  Guid id;
  EXPECT_EQ(VeyraMedia::SelectSource(path, id), 2);
}

TEST_F(EntryPointsTest, OwnProjectTypeIsAllowedOnlyForTheExactWordTrue) {
  auto& db = nuvcore::debug::DebugDatabase::Instance();
  EXPECT_FALSE(VeyraMedia::AllowVeyraToOwnProjectType()) << "no entry";
  const struct {
    const char8_t* value;
    bool allowed;
  } cases[] = {{u8"true", true}, {u8"True", false}, {u8"TRUE", false}, {u8"1", false},
               {u8"true ", false}, {u8" true", false}, {u8"", false}, {u8"false", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(reinterpret_cast<const char*>(c.value));
    // Each round overwrites the entry, so the answer must follow the current value: true for the
    // first case, false again for the second.
    db.SetEntry(u8"AllowVeyraToOwnProjectType", c.value);
    EXPECT_EQ(VeyraMedia::AllowVeyraToOwnProjectType(), c.allowed);
  }
}

// A host media object with a given importer identifier.
class FakeMedia : public Hulm::IMedia {
 public:
  explicit FakeMedia(Guid importer) : mImporter(importer) {}
  // The count starts at 0 and Release deletes nothing at 0, because the tests keep these objects
  // on the stack.
  std::int32_t AddRef() override { return ++mCount; }
  std::int32_t Release() override { return --mCount; }
  Zyl::ResultCode QueryInterface(const Zyl::InterfaceID&, void** out) override {
    *out = nullptr;
    return Zyl::kResult_NoInterface;
  }
  Zyl::ResultCode QueryInterfaceNoAddRef(const Zyl::InterfaceID&, void** out) override {
    *out = nullptr;
    return Zyl::kResult_NoInterface;
  }
  Guid GetImporterID() override { return mImporter; }
  int Count() const { return mCount; }

 private:
  Guid mImporter;
  int mCount = 0;
};

TEST_F(EntryPointsTest, IsMediaVeyraLooksAtTheImporter) {
  FakeMedia ours(VeyraMedia::kVeyraMediaInfoClassID);
  FakeMedia theirs(Guid::CreateUnique());
  Guid almost = VeyraMedia::kVeyraMediaInfoClassID;
  // Flips the lowest bit of the last byte, so a comparison that left out the end of the identifier
  // would take this one for ours.
  almost.Data4[7] ^= 1;
  FakeMedia nearly(almost);
  EXPECT_TRUE(VeyraMedia::IsMediaVeyra(Zyl::InterfaceRef<Hulm::IMedia>(&ours)));
  EXPECT_FALSE(VeyraMedia::IsMediaVeyra(Zyl::InterfaceRef<Hulm::IMedia>(&theirs)));
  EXPECT_FALSE(VeyraMedia::IsMediaVeyra(Zyl::InterfaceRef<Hulm::IMedia>(&nearly)));
  // Back at its starting value: the temporary reference and the call gave back whatever they took.
  EXPECT_EQ(ours.Count(), 0);
}

TEST_F(EntryPointsTest, IsMediaVeyraOfAnEmptyReferenceThrows) {
  // An empty reference is an error and not a plain false, so callers have to check for it first.
  EXPECT_THROW(VeyraMedia::IsMediaVeyra({}), Zyl::NullInterfaceException);
}

// Pins the values together with their printed form, lower case with hyphens and no braces, so a
// changed byte or byte order shows here. It needs no library state and so does without the
// fixture.
TEST(ClassIDsTest, TextFormsOfTheFixedIdentifiers) {
  EXPECT_EQ(VeyraMedia::kVeyraMediaModuleClassID.AsStdString(), "3b2470de-b96a-4661-b0d9-b960f6da938b");
  EXPECT_EQ(VeyraMedia::kVeyraMediaInfoClassID.AsStdString(), "d9127481-5fe5-45d3-8550-6582328d94ff");
  EXPECT_EQ(VeyraMedia::kVeyraSourceClassID.AsStdString(), "4cd4c482-65f0-426c-b2c6-2cb951dd3a96");
  EXPECT_EQ(VeyraMedia::kMediaModuleRegistryClassID.AsStdString(), "da813742-e27b-4275-945b-0215ad0ba929");
}

}  // namespace
