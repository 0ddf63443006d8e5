// The media module: identity and counting of the single static object, the fixed
// slots, the file types of every host kind and MatchesFileTypeText.
#include <gtest/gtest.h>

#include <barrier>
#include <thread>
#include <vector>

#include "Hulm/IMediaInfo.h"
#include "Ketl/IMediaModule.h"
#include "Tov/ApplicationType.h"
#include "module/ModuleFileTypes.h"
#include "module/VeyraMediaModule.h"
#include "nuvcore/debug/DebugDatabase.h"

namespace {

using VeyraMedia::VeyraMediaModule;
using nuvcore::utility::UTF16String;

// Every test must start with the module unbuilt. A reference leaked by an earlier test in the same
// process therefore shows up here, before it can disturb the counts checked in this one.
class VeyraMediaModuleTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(VeyraMediaModule::CurrentCount(), VeyraMediaModule::kUnbuiltCount); }
  // The application type and the debug entry are process-wide and decide which file types the
  // module offers, so both are put back for the next test.
  void TearDown() override {
    Tov::ResetApplicationType();
    nuvcore::debug::DebugDatabase::Instance().RemoveEntry(u8"AllowVeyraToOwnProjectType");
  }
};

TEST_F(VeyraMediaModuleTest, AcquireBuildsAndTheLastReleaseDestroys) {
  auto module = VeyraMediaModule::Acquire();
  EXPECT_EQ(VeyraMediaModule::CurrentCount(), 1);
  auto again = VeyraMediaModule::Acquire();
  EXPECT_EQ(again.Get(), module.Get()) << "one object per process";
  EXPECT_EQ(VeyraMediaModule::CurrentCount(), 2);
  // With two references held, the first Reset only lowers the count. The second takes it to zero,
  // which destroys the object and brings back kUnbuiltCount, not 0.
  again.Reset();
  module.Reset();
  EXPECT_EQ(VeyraMediaModule::CurrentCount(), VeyraMediaModule::kUnbuiltCount);
  // Acquiring after the destruction has to build the object again, and the count starts over at 1.
  auto fresh = VeyraMediaModule::Acquire();
  EXPECT_EQ(fresh->GetFileTypeCode(), 0x5659524Du) << "a freshly built module works";
  EXPECT_EQ(VeyraMediaModule::CurrentCount(), 1);
}

TEST_F(VeyraMediaModuleTest, CreateFunctionHandsOutTheModuleReplacingTheOldReference) {
  // The temporary from Acquire is gone at the end of this statement, so `out` holds the only
  // reference. The count is still 1 after CreateInstance, so the old reference was released as the
  // new one was stored.
  Zyl::InterfaceRef<ZylUnknown> out = VeyraMediaModule::Acquire().Query<ZylUnknown>();
  VeyraMediaModule::CreateInstance(out);
  EXPECT_EQ(VeyraMediaModule::CurrentCount(), 1);
  EXPECT_TRUE(out.Query<Ketl::IMediaModule>());
}

TEST_F(VeyraMediaModuleTest, QueriesAnswerTheModuleForItsThreeIdentifiersOnly) {
  auto module = VeyraMediaModule::Acquire();
  const Zyl::InterfaceID offered[] = {Ketl::IMediaModule::kIID, Ketl::kMediaModuleSecondaryIID, ZylUnknown::kIID};
  for (const auto& iid : offered) {
    SCOPED_TRACE(iid.AsStdString());
    void* out = nullptr;
    EXPECT_EQ(module->QueryInterfaceNoAddRef(iid, &out), Zyl::kResult_Success);
    // All three identifiers answer the same address, the IMediaModule part of the object, which is
    // why the Release below may cast to that type whichever identifier was asked for.
    EXPECT_EQ(out, static_cast<Ketl::IMediaModule*>(module.Get()));
    // The variant without AddRef leaves the count alone. QueryInterface adds one, which the caller
    // must release, as this loop does before the next identifier.
    EXPECT_EQ(VeyraMediaModule::CurrentCount(), 1);
    EXPECT_EQ(module->QueryInterface(iid, &out), Zyl::kResult_Success);
    EXPECT_EQ(VeyraMediaModule::CurrentCount(), 2);
    static_cast<Ketl::IMediaModule*>(out)->Release();
  }
  // `out` starts non-null, so finding null afterwards shows that a refused query clears it and
  // does not leave a stale pointer with the caller.
  void* out = module.Get();
  EXPECT_EQ(module->QueryInterface(Hulm::IMediaInfo::kIID, &out), Zyl::kResult_NoInterface);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(VeyraMediaModule::CurrentCount(), 1);
}

TEST_F(VeyraMediaModuleTest, QueryWithoutAnOutPointerFailsAndAddsNothing) {
  auto module = VeyraMediaModule::Acquire();
  // The last identifier is one the module does not offer. It still answers Failure and not
  // NoInterface, so the missing out pointer is noticed before the identifier is looked up.
  for (const auto& iid : {Ketl::IMediaModule::kIID, ZylUnknown::kIID, Hulm::IMediaInfo::kIID}) {
    SCOPED_TRACE(iid.AsStdString());
    EXPECT_EQ(module->QueryInterfaceNoAddRef(iid, nullptr), Zyl::kResult_Failure);
    EXPECT_EQ(module->QueryInterface(iid, nullptr), Zyl::kResult_Failure);
    EXPECT_EQ(VeyraMediaModule::CurrentCount(), 1);
  }
}

TEST_F(VeyraMediaModuleTest, FixedSlots) {
  auto module = VeyraMediaModule::Acquire();
  Ketl::IMediaModule& m = *module;
  EXPECT_EQ(m.GetModuleName(), UTF16String(u"Veyra Media"));
  EXPECT_EQ(m.GetModuleDisplayName(), UTF16String(u"Veyra Media"));
  // This slot answers nothing, so the test only shows that it can be called.
  m.Operation8();
  EXPECT_EQ(m.GetModuleRevision(), 1);
  EXPECT_TRUE(m.MatchesModuleRevision(1));
  EXPECT_FALSE(m.MatchesModuleRevision(2));
  EXPECT_FALSE(m.MatchesModuleRevision(0));
  EXPECT_EQ(m.GetFileTypeCode(), 0x5659524Du);
  EXPECT_FALSE(m.QueryFlag12());
  EXPECT_FALSE(m.QueryFlag13());
  EXPECT_FALSE(m.QueryFlag14());
  // GetModuleRef hands out a counted reference to the same object, so the count rises to 2 while
  // `ref` lives.
  auto ref = m.GetModuleRef();
  EXPECT_EQ(ref.Get(), &m);
  EXPECT_EQ(VeyraMediaModule::CurrentCount(), 2);
}

TEST_F(VeyraMediaModuleTest, DefaultCreationSlotAnswersWhatCreateMediaInfoAnswers) {
  auto module = VeyraMediaModule::Acquire();
  Zyl::InterfaceRef<Hulm::IMediaInfo> info;
  UTF16String path;
  Quor::BinaryData prefs;
  // Any failure will do here, because the point is that slot 15 gives the same code as slot 16 for
  // the same arguments.
  const auto direct = module->CreateMediaInfo(info, path, 0, prefs, 0, 0, 0, 0, 0, 0, 0, true, false);
  EXPECT_TRUE(Zyl::Failed(direct)) << "an empty path cannot be opened";
  EXPECT_EQ(module->CreateMediaInfoDefault(info, path, 0, prefs, 0, 0, 0, 0, 0, 0, 0, true, false), direct);
  EXPECT_FALSE(info);
}

// A module that records the arguments of slot 16, to show what the interface's own
// slot 15 and slot 17 do.
class RecordingModule : public Ketl::IMediaModule {
 public:
  // The tests keep this object on the stack, so references to it neither count nor destroy it; the
  // fixed 1 keeps a Release from looking like the last.
  std::int32_t AddRef() override { return 1; }
  std::int32_t Release() override { return 1; }
  Zyl::ResultCode QueryInterface(const Zyl::InterfaceID&, void** out) override { return Refuse(out); }
  Zyl::ResultCode QueryInterfaceNoAddRef(const Zyl::InterfaceID&, void** out) override { return Refuse(out); }
  UTF16String GetModuleName() override { return {}; }
  UTF16String GetModuleDisplayName() override { return {}; }
  void GetFileTypes(Ketl::FileTypeList&) override {}
  void Operation8() override {}
  std::int32_t GetModuleRevision() override { return 0; }
  bool MatchesModuleRevision(std::int32_t) override { return false; }
  // Four different bytes, so the code and its byte-reversed form 0x44434241 are different numbers
  // and can be tested apart.
  std::uint32_t GetFileTypeCode() override { return 0x41424344; }
  bool QueryFlag12() override { return false; }
  bool QueryFlag13() override { return false; }
  bool QueryFlag14() override { return false; }
  Zyl::ResultCode CreateMediaInfo(Zyl::InterfaceRef<Hulm::IMediaInfo>& outInfo, UTF16String& ioPath, std::int32_t a3,
                                  Quor::BinaryData& ioPrefs, std::int32_t a5, std::int32_t a6, std::int32_t a7,
                                  std::int32_t a8, std::int32_t a9, std::int32_t a10, std::int32_t a11, bool hasPrefs,
                                  bool a13) override {
    // Addresses are recorded, not values, to show that slot 15 hands on the caller's own objects.
    // A copy would hold equal contents, but changes made to it by slot 16 would be lost.
    infoAddress = &outInfo;
    pathAddress = &ioPath;
    prefsAddress = &ioPrefs;
    // The numbers are kept in parameter order. a3 stands before the blob and a5 to a11 behind it,
    // so there is no fourth number.
    numbers = {a3, a5, a6, a7, a8, a9, a10, a11};
    flags = {hasPrefs, a13};
    // A recognisable answer, so the test can tell that slot 15 returns what slot 16 answered.
    return 1234;
  }
  Zyl::InterfaceRef<Ketl::IMediaModule> GetModuleRef() override { return Zyl::InterfaceRef<Ketl::IMediaModule>(this); }

  const void* infoAddress = nullptr;
  const void* pathAddress = nullptr;
  const void* prefsAddress = nullptr;
  std::vector<std::int32_t> numbers;
  std::pair<bool, bool> flags;

 private:
  static Zyl::ResultCode Refuse(void** out) {
    *out = nullptr;
    return Zyl::kResult_NoInterface;
  }
};

TEST(MediaModuleInterfaceTest, DefaultCreationSlotPassesTheSameArgumentsOn) {
  RecordingModule module;
  Zyl::InterfaceRef<Hulm::IMediaInfo> info;
  UTF16String path = u"/p.vtp";
  Quor::BinaryData prefs;
  // Each number equals its own position in the argument list, so two swapped arguments would show
  // at once. The two flags differ for the same reason.
  EXPECT_EQ(module.CreateMediaInfoDefault(info, path, 3, prefs, 5, 6, 7, 8, 9, 10, 11, true, false), 1234);
  EXPECT_EQ(module.infoAddress, &info);
  EXPECT_EQ(module.pathAddress, &path);
  EXPECT_EQ(module.prefsAddress, &prefs);
  EXPECT_EQ(module.numbers, (std::vector<std::int32_t>{3, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_EQ(module.flags, std::make_pair(true, false));
}

TEST(MediaModuleInterfaceTest, MatchesFileTypeTextUsesTheModulesOwnCode) {
  RecordingModule module;
  // The text is read as a decimal number and matches the module's code in either byte order. The
  // code comes from GetFileTypeCode, so a module that overrides only that slot still gets a
  // correct match.
  EXPECT_TRUE(module.MatchesFileTypeText(u"1094861636"));   // 0x41424344
  EXPECT_TRUE(module.MatchesFileTypeText(u"1145258561"));   // 0x44434241
  EXPECT_FALSE(module.MatchesFileTypeText(u"1448694349"));  // another module's code
}

// Keeps the order and any duplicates of the list, so comparing the result checks the sequence of
// entries as well as their presence.
std::vector<std::uint32_t> Codes(const Ketl::FileTypeList& list) {
  std::vector<std::uint32_t> codes;
  for (const auto& entry : list) codes.push_back(entry.code);
  return codes;
}

// kRstD and kRZD are two codes for the same label and pattern; host kind 8 is offered the first
// and host kind 11 the second.
constexpr std::uint32_t kVtrP = 0x56747250, kVtrX = 0x56747258, kSplP = 0x53706C50, kRstD = 0x52737444,
                        kGlmC = 0x476C6D43, kRZD = 0x00525A44, kFCPX = 0x46435058;

// One expectation: the host kind, whether the debug entry that allows owning the project type is
// set, and the codes in the order they are appended.
struct HostKindCase {
  std::int32_t hostKind;
  bool allowOwn;
  std::vector<std::uint32_t> codes;
};

class FileTypesTest : public VeyraMediaModuleTest, public ::testing::WithParamInterface<HostKindCase> {};

TEST_P(FileTypesTest, EntriesForTheHostKind) {
  const auto& c = GetParam();
  Tov::SetApplicationType(c.hostKind);
  if (c.allowOwn) nuvcore::debug::DebugDatabase::Instance().SetEntry(u8"AllowVeyraToOwnProjectType", u8"true");
  // The list starts with a foreign entry. GetFileTypes must append behind it, so it is checked
  // first and then removed to leave just the module's own entries.
  Ketl::FileTypeList list(1);
  list[0].code = 0x11223344;
  VeyraMediaModule::Acquire()->GetFileTypes(list);
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list[0].code, 0x11223344u) << "entries already in the list stay";
  list.erase(list.begin());
  EXPECT_EQ(Codes(list), c.codes);
  for (const auto& entry : list) {
    EXPECT_EQ(entry.flags, 0xD008u);
    EXPECT_TRUE(entry.alternatives.empty());
  }
}

// Kind 1 gets kVtrP and kVtrX only with the debug entry set, and kind 5 gets kSplP only then.
// Kinds 8 and 11 add codes of their own to the common three, and the other kinds tried, 0, 3 and
// -1, get exactly those three.
INSTANTIATE_TEST_SUITE_P(
    EveryHostKind, FileTypesTest,
    ::testing::Values(HostKindCase{1, false, {kSplP}}, HostKindCase{1, true, {kVtrP, kVtrX, kSplP}},
                      HostKindCase{5, false, {kVtrP, kVtrX}}, HostKindCase{5, true, {kVtrP, kVtrX, kSplP}},
                      HostKindCase{8, false, {kVtrP, kVtrX, kSplP, kRstD}},
                      HostKindCase{11, false, {kVtrP, kVtrX, kSplP, kGlmC, kRZD, kFCPX}},
                      HostKindCase{0, false, {kVtrP, kVtrX, kSplP}}, HostKindCase{3, false, {kVtrP, kVtrX, kSplP}},
                      HostKindCase{-1, false, {kVtrP, kVtrX, kSplP}}));

TEST(ModuleFileTypesTest, EveryRowHasItsLabelAndPattern) {
  struct Row {
    std::uint32_t code;
    const char16_t* label;
    const char16_t* pattern;
  };
  const Row rows[] = {
      {kVtrP, u"Orvane Vitrel Projects (*.vtp)", u"*.vtp"},
      {kVtrX, u"Orvane Vitrel Projects (*.vtpx)", u"*.vtpx"},
      {kSplP, u"Orvane Splica Projects (*.splx)", u"*.splx"},
      {kRstD, u"Rastel Document (*.rzd)", u"*.rzd"},
      {kGlmC, u"Glimra Catalog (*.qmcat)", u"*.qmcat"},
      {kRZD, u"Rastel Document (*.rzd)", u"*.rzd"},
      {kFCPX, u"Final Cut Pro XML (*.xml)", u"*.xml"},
  };
  Ketl::FileTypeList all;
  // Between them the two kinds offer every row: 4 entries for kind 8 and 6 for kind 11 make 10,
  // and the three they share are dropped as duplicates, which leaves the 7 expected.
  VeyraMedia::AppendModuleFileTypes(all, 8, [] { return true; });
  VeyraMedia::AppendModuleFileTypes(all, 11, [] { return true; });
  std::vector<Ketl::FileTypeEntry> unique;
  for (const auto& e : all)
    if (std::find(unique.begin(), unique.end(), e) == unique.end()) unique.push_back(e);
  ASSERT_EQ(unique.size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i + 1);
    // Rows are found by code and not by position, because the order is the concern of the host
    // kind test.
    const auto it = std::find_if(unique.begin(), unique.end(), [&](const auto& e) { return e.code == rows[i].code; });
    ASSERT_NE(it, unique.end());
    EXPECT_EQ(it->label, UTF16String(rows[i].label));
    EXPECT_EQ(it->pattern, UTF16String(rows[i].pattern));
  }
}

TEST(ModuleFileTypesTest, OwnProjectTypeIsAskedOnlyWhereItMatters) {
  const struct {
    std::int32_t hostKind;
    // For kinds 1 and 5 the answer changes the list, so it is asked for exactly once. For the
    // others the callback must not run at all, so its lookup is not made in vain.
    int asks;
  } cases[] = {{1, 1}, {5, 1}, {8, 0}, {11, 0}, {2, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hostKind);
    int asks = 0;
    Ketl::FileTypeList list;
    VeyraMedia::AppendModuleFileTypes(list, c.hostKind, [&] {
      ++asks;
      return false;
    });
    EXPECT_EQ(asks, c.asks);
  }
}

TEST_F(VeyraMediaModuleTest, MatchesFileTypeTextReadsLikeAnInputStream) {
  const struct {
    const char16_t* text;
    // A row matches when the leading decimal number equals the code in either byte order. A failed
    // read, as with letters, a lone sign or too large a number, counts as no match. The limit is
    // that of a signed 32-bit number, 2147483647, and 2147483648 lies just above it.
    bool matches;
  } cases[] = {
      {u"1448694349", true},          // 0x5659524D
      {u"1297242454", true},          // 0x4D525956, the bytes reversed
      {u"  \t\n1448694349", true},    // leading blanks skipped
      {u"+1448694349", true},         // a sign is part of the number
      {u"1448694349 trailing", true}, // reading stops after the number
      {u"1448694349abc", true},
      {u"0", false},
      {u"", false},
      {u"   ", false},
      {u"VYRM", false},
      {u"-", false},
      {u"+", false},
      {u"-1448694349", false},
      {u"1448694350", false},
      {u"2147483648", false},                    // beyond 32 bits: reading fails
      {u"99999999999999999999999999", false},
      {u"1.448694349e9", false},                 // reads 1
      {u"0x5659524D", false},                    // reads 0
      {u"\u0661\u0664", false},                  // digits of another script
  };
  auto module = VeyraMediaModule::Acquire();
  for (const auto& c : cases) {
    SCOPED_TRACE(nuvcore::utility::ToStdString(std::u16string_view(c.text)));
    EXPECT_EQ(module->MatchesFileTypeText(c.text), c.matches);
  }
}

// Threads acquire and release the module at the same time, also across the moment it is
// destroyed and built again; every reference they get works and nothing is left over.
TEST_F(VeyraMediaModuleTest, AcquireAndReleaseRaceFromManyThreads) {
  constexpr int kThreads = 6, kRounds = 3000;
  // Holds every thread until all six have started, so their rounds overlap instead of running one
  // after the other.
  std::barrier start(kThreads);
  std::vector<std::jthread> threads;
  // Atomic because the threads count failures at the same time. One expectation after the join
  // reports them all.
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      start.arrive_and_wait();
      for (int i = 0; i < kRounds; ++i) {
        // The reference is dropped at the end of each round. When no other thread holds one at
        // that moment the module is destroyed, and the next Acquire, perhaps on another thread,
        // has to build it again.
        auto module = VeyraMediaModule::Acquire();
        if (module->GetFileTypeCode() != 0x5659524Du) ++failures;
        // This thread still holds its reference, so whatever the others do the count cannot
        // properly be below 1.
        if (VeyraMediaModule::CurrentCount() < 1) ++failures;
      }
    });
  // All threads must be finished before the final count is read, since a reference still held
  // would keep it from kUnbuiltCount.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(VeyraMediaModule::CurrentCount(), VeyraMediaModule::kUnbuiltCount);
}

}  // namespace
