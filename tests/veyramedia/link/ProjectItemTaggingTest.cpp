// Tagging the items of an imported project: the marked-item list read from the
// project's property, the tags each item gets, items that lack an interface, the
// read-only override warning, and the null-interface cases that leave the call.
#include <gtest/gtest.h>

#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "FakeProjectModel.h"
#include "Hulm/Backend.h"
#include "Hulm/OverrideReadOnlyPropertyWarningMessage.h"
#include "Hulm/ProjectItemPropertyKeys.h"
#include "Zyl/Exceptions.h"
#include "Zyl/StationRegistry.h"
#include "link/ProjectItemImport.h"

namespace {

using Hulm::SerializeableValue;
using importtest::FakeBackend;
using importtest::FakeItem;
using importtest::FakeProject;
using importtest::FakeRoot;
using nuvcore::utility::Guid;
using VeyraMedia::ImportProjectItems;
using VeyraMedia::ReadMarkedItemList;

const nuvcore::utility::UTF16String kPath = u"/Projekte/Schnitt \u00e9t\u00e9/edit.splx";

// Views the bytes as UTF-8 without a copy; the view is used only during the call, while `text` is
// alive.
std::vector<std::int64_t> Read(const std::string& text) {
  return ReadMarkedItemList(std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

// Reading stops at the first bad word instead of skipping it: "12 seven 7" gives 12 alone. A
// number out of range counts as such a word and is not clamped, so 9223372036854775808, one above
// the maximum, ends the list after 1. Duplicates stay, as "3 3" shows.
TEST(MarkedItemList, ReadsWholeNumbersUntilTheFirstWordThatIsNone) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  const struct {
    const char* text;
    std::vector<std::int64_t> list;
  } cases[] = {
      {"", {}},
      {"   \t\r\n", {}},
      {"12 7", {12, 7}},
      {"12 seven 7", {12}},
      {"\n 12\t\t7\r\n", {12, 7}},
      {"0", {0}},
      {"-5 +6 007", {-5, 6, 7}},
      {"9223372036854775807 -9223372036854775808", {kMax, kMin}},
      {"1 9223372036854775808 2", {1}},
      {"1 -9223372036854775809 2", {1}},
      {"1 99999999999999999999999999999999 2", {1}},
      {"1 12abc 2", {1}},
      {"1 +-2 3", {1}},
      {"1 - 2", {1}},
      {"1 0x10 2", {1}},
      {"3 3", {3, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Read(c.text), c.list);
  }
}

// Installs a back-end for one test and brings the XML back-end back afterwards.
class Tagging : public testing::Test {
 protected:
  // Runs after a failed ASSERT as well, so a fake back-end does not stay installed for the tests
  // that need the real one.
  void TearDown() override { Hulm::ResetBackend(); }

  // Installs a fake back-end that hands out the project; answers the back-end.
  Zyl::InterfaceRef<FakeBackend> Install(const Zyl::InterfaceRef<Hulm::IProject>& project) {
    // The fake hands this project out for any text, which is why most tests can pass "x" as their
    // XML.
    auto backend = FakeBackend::Create(Zyl::InterfaceRef<ZylUnknown>(project));
    Hulm::SetBackend(backend);
    return backend;
  }

  // The cast is unchecked and holds only for items made by FakeItem::Create; items from the real
  // back-end must be queried for their interfaces instead.
  static FakeItem& Fake(const Zyl::InterfaceRef<Hulm::IProjectItem>& item) { return static_cast<FakeItem&>(*item); }
};

struct TagCase {
  const char* name;
  std::optional<std::string> marked;  // the project's marked-for-import text; none when absent
  // The IDs among 12, 7, 0 and 3 that must get the two origin tags; the remaining ones must get
  // the not-import flag.
  std::vector<std::int64_t> withOrigin;
};

class TaggingCases : public Tagging, public testing::WithParamInterface<TagCase> {};

TEST_P(TaggingCases, MarkedItemsGetTheirOriginAndAllOthersTheNotToBeImportedFlag) {
  const TagCase& c = GetParam();
  Hulm::ProjectItemVector children;
  // Item 0 is there to show that a word which is no number is not taken for zero: with "12 seven
  // 7" only item 12 may be marked.
  for (std::int64_t id : {12, 7, 0, 3}) children.push_back(FakeItem::Create(id, Guid::CreateUnique(), {}));
  const auto project = FakeProject::Create(FakeRoot::Create(children, true), c.marked);
  const auto backend = Install(project);
  Hulm::ProjectItemVector items;
  ASSERT_EQ(ImportProjectItems(u8"<items/>", kPath, items), Zyl::kResult_Success);
  EXPECT_EQ(backend->texts, std::vector<std::string>{"<items/>"});
  EXPECT_EQ(backend->typeNames, std::vector<std::string>{"Project"});
  // Also proves that CompleteLoad was called with a support object, since the field would
  // otherwise hold -100 or -1.
  EXPECT_EQ(static_cast<FakeProject&>(*project).loadType, Hulm::kProjectLoadType_Import);
  ASSERT_EQ(items.size(), children.size());
  for (const auto& item : items) {
    FakeItem& fake = Fake(item);
    const std::int64_t id = fake.GetItemID();
    SCOPED_TRACE("item " + std::to_string(id));
    const bool marked = std::find(c.withOrigin.begin(), c.withOrigin.end(), id) != c.withOrigin.end();
    if (marked) {
      // The whole map is compared, so a marked item that also got the not-import flag would fail.
      const std::map<std::string, SerializeableValue> expected{
          {Hulm::kOriginalProjectItemGuid.ToStdString(),
           SerializeableValue(fake.GetGuid().AsUTF8String())},
          {Hulm::kOriginalProjectItemProjectPath.ToStdString(),
           SerializeableValue(nuvcore::utility::UTF16to8(nuvcore::utility::View(kPath)))}};
      EXPECT_EQ(fake.values, expected);
    } else {
      const std::map<std::string, SerializeableValue> expected{
          {Hulm::kProjectItemMarkedForNotImportPropertyKey.ToStdString(), SerializeableValue(true)}};
      EXPECT_EQ(fake.values, expected);
    }
  }
}

// In "3 99999999999999999999 12" the second word does not fit 64 bits, so item 12 goes unmarked
// although its number follows. In "-12 -7 3" the signs count: items 12 and 7 are not marked by
// their negatives. The last argument turns each case name into the suffix of its test name.
INSTANTIATE_TEST_SUITE_P(
    MarkedLists, TaggingCases,
    testing::Values(TagCase{"PropertyMissing", std::nullopt, {}}, TagCase{"TwelveAndSeven", "12 7", {12, 7}},
                    TagCase{"WordBetweenNumbers", "12 seven 7", {12}}, TagCase{"ZeroWritten", "0", {0}},
                    TagCase{"HugeNumberStopsTheList", "3 99999999999999999999 12", {3}},
                    TagCase{"NegativeNumbers", "-12 -7 3", {3}}, TagCase{"EmptyText", "", {}}),
    [](const testing::TestParamInfo<TagCase>& info) { return std::string(info.param.name); });

// Each tag is asked about first (flag 0), then written with flag 0 and completed with
// false: the order of calls on a marked item.
TEST_F(Tagging, EachTagIsCheckedThenWrittenThenCompleted) {
  Hulm::ProjectItemVector children{FakeItem::Create(5, Guid::CreateUnique(), {})};
  Install(FakeProject::Create(FakeRoot::Create(children, true), "5"));
  Hulm::ProjectItemVector items;
  ASSERT_EQ(ImportProjectItems(u8"x", kPath, items), Zyl::kResult_Success);
  const std::string guid = Hulm::kOriginalProjectItemGuid.ToStdString();
  const std::string path = Hulm::kOriginalProjectItemProjectPath.ToStdString();
  // The GUID tag goes through all three calls before the path tag starts, which makes six entries.
  // A change that checks both tags first, or completes once for both, fails here.
  EXPECT_EQ(Fake(items[0]).calls,
            (std::vector<std::string>{"WouldOverrideReadOnly " + guid + " 0", "SetValue " + guid + " 0",
                                      "CompleteSet false", "WouldOverrideReadOnly " + path + " 0",
                                      "SetValue " + path + " 0", "CompleteSet false"}));
}

TEST_F(Tagging, ItemsWithoutAnInterfaceGetWhatTheyCanTake) {
  // All three are marked, so what differs in the result comes from the missing sides alone. Item 8
  // lacks the root as well as the properties: with properties present, the missing root would end
  // the import with an exception, as NullInterfacesLeaveTheCall shows.
  Hulm::ProjectItemVector children{FakeItem::Create(12, Guid::CreateUnique(), {.root = true, .guid = false}),
                                   FakeItem::Create(7, Guid::CreateUnique(), {.properties = false}),
                                   FakeItem::Create(8, Guid::CreateUnique(), {.root = false, .properties = false})};
  Install(FakeProject::Create(FakeRoot::Create(children, true), "12 7 8"));
  Hulm::ProjectItemVector items;
  ASSERT_EQ(ImportProjectItems(u8"x", kPath, items), Zyl::kResult_Success);
  ASSERT_EQ(items.size(), 3u) << "an item without properties stays in the vector";
  EXPECT_EQ(Fake(items[0]).values.size(), 1u) << "a marked item without the GUID interface gets only the path";
  EXPECT_TRUE(Fake(items[0]).values.count(Hulm::kOriginalProjectItemProjectPath.ToStdString()));
  EXPECT_TRUE(Fake(items[1]).values.empty());
  // Empty calls show that the item was not even asked whether a write would override something.
  EXPECT_TRUE(Fake(items[1]).calls.empty());
  EXPECT_TRUE(Fake(items[2]).values.empty()) << "skipped before its root interface is asked for";
}

TEST_F(Tagging, AProjectWithoutPropertiesMarksNothing) {
  Hulm::ProjectItemVector children{FakeItem::Create(1, Guid::CreateUnique(), {})};
  // The final `false` withholds the property interface. The text "1" would mark item 1 if it were
  // read, so the not-import flag below shows that it was not.
  Install(FakeProject::Create(FakeRoot::Create(children, true), "1", false));
  Hulm::ProjectItemVector items;
  ASSERT_EQ(ImportProjectItems(u8"x", kPath, items), Zyl::kResult_Success);
  EXPECT_EQ(Fake(items[0]).values.size(), 1u);
  EXPECT_TRUE(Fake(items[0]).values.count(Hulm::kProjectItemMarkedForNotImportPropertyKey.ToStdString()));
}

// Entries the caller's vector held before are tagged as well: every entry present
// afterwards is.
TEST_F(Tagging, EntriesTheVectorAlreadyHeldAreTaggedToo) {
  // The new child 1 is unmarked and the entry held before, 9, is marked. The root's items are
  // appended, so 9 stays at index 0 and gets the path tag, while 1 follows at index 1 with the
  // not-import flag.
  Hulm::ProjectItemVector children{FakeItem::Create(1, Guid::CreateUnique(), {})};
  Install(FakeProject::Create(FakeRoot::Create(children, true), "9"));
  Hulm::ProjectItemVector items{FakeItem::Create(9, Guid::CreateUnique(), {})};
  ASSERT_EQ(ImportProjectItems(u8"x", kPath, items), Zyl::kResult_Success);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_TRUE(Fake(items[0]).values.count(Hulm::kOriginalProjectItemProjectPath.ToStdString()));
  EXPECT_TRUE(Fake(items[1]).values.count(Hulm::kProjectItemMarkedForNotImportPropertyKey.ToStdString()));
}

TEST_F(Tagging, NoProjectFromTheBackendIsAFailureAndLeavesTheItemsUntouched) {
  // With an empty object the back-end answers a failure and no project.
  const auto backend = FakeBackend::Create({});
  Hulm::SetBackend(backend);
  const auto held = FakeItem::Create(4, Guid::CreateUnique(), {});
  Hulm::ProjectItemVector items{held};
  EXPECT_EQ(ImportProjectItems(u8"<not a project/>", kPath, items), Zyl::kResult_Failure);
  ASSERT_EQ(items.size(), 1u);
  // The same object is still in place, and its empty call list shows that tagging did not begin
  // for entries held before.
  EXPECT_EQ(items[0], held);
  EXPECT_TRUE(Fake(held).calls.empty());
}

// Three points at which the import leaves by exception, in the order it reaches them. The first
// two come before the vector is filled, so it keeps its single entry; the third comes during
// tagging, with the vector already filled.
TEST_F(Tagging, NullInterfacesLeaveTheCall) {
  const auto held = FakeItem::Create(4, Guid::CreateUnique(), {});
  {
    SCOPED_TRACE("no back-end");
    // Installs an empty reference as the back-end; the next block replaces it through Install.
    Hulm::SetBackend({});
    Hulm::ProjectItemVector items{held};
    EXPECT_THROW(ImportProjectItems(u8"x", kPath, items), Zyl::NullInterfaceException);
    EXPECT_EQ(items.size(), 1u);
  }
  {
    SCOPED_TRACE("root item is no container");
    Install(FakeProject::Create(FakeRoot::Create({FakeItem::Create(1, Guid::CreateUnique(), {})}, false), "1"));
    Hulm::ProjectItemVector items{held};
    EXPECT_THROW(ImportProjectItems(u8"x", kPath, items), Zyl::NullInterfaceException);
    EXPECT_EQ(items.size(), 1u);
  }
  // Checked after both blocks because they share the held item: neither exception may leave a tag
  // on it.
  EXPECT_TRUE(Fake(held).values.empty());
  {
    SCOPED_TRACE("item with properties but no root interface");
    Hulm::ProjectItemVector children{FakeItem::Create(1, Guid::CreateUnique(), {}),
                                     FakeItem::Create(2, Guid::CreateUnique(), {.root = false}),
                                     FakeItem::Create(3, Guid::CreateUnique(), {})};
    // The item that fails stands in the middle, so the entries before and after it can be told
    // apart.
    Install(FakeProject::Create(FakeRoot::Create(children, true), "1 2 3"));
    Hulm::ProjectItemVector items;
    EXPECT_THROW(ImportProjectItems(u8"x", kPath, items), Zyl::NullInterfaceException);
    ASSERT_EQ(items.size(), 3u) << "filled";
    // The two values are the GUID and the path. Tags already written are not taken back when a
    // later item throws, and the items after it are not reached.
    EXPECT_EQ(Fake(items[0]).values.size(), 2u) << "the entry before it is tagged";
    EXPECT_TRUE(Fake(items[1]).values.empty());
    EXPECT_TRUE(Fake(items[2]).values.empty());
  }
}

// Through the back-end's own projects: a marked item whose original GUID is already
// set read-only keeps it, and the back-end's station hears one warning naming the key,
// the value that was not written and the item; the path tag is still written.
TEST_F(Tagging, AReadOnlyOriginIsKeptAndTheStationIsWarned) {
  // Two different GUIDs, so the checks can tell which one ended up where: `kept` is stored
  // read-only as the item's original GUID, `guid` is the item's own and is what the import tries
  // to write.
  const std::string kept = "00000000-0000-4000-8000-000000000001";
  const std::string guid = "9a2b3c4d-5e6f-4a1b-8c2d-3e4f5a6b7c8d";
  // Item 2 is the one listed in markedForImport. No fake is installed, so the real back-end parses
  // this text.
  const std::string xml = "<VeyraProjectItems version=\"1\" markedForImport=\"2\"><Item itemID=\"2\" guid=\"" + guid +
                          "\"><Property key=\"" + Hulm::kOriginalProjectItemGuid.ToStdString() + "\" value=\"" + kept +
                          "\" readOnly=\"true\"/></Item></VeyraProjectItems>";
  struct Warning {
    std::string key;
    SerializeableValue value;
    std::int64_t itemID;
  };
  // Guards `warnings`, which the subscriber fills and the test reads.
  std::mutex mutex;
  std::vector<Warning> warnings;
  const auto subscription =
      Zyl::StationRegistry::Subscribe(Hulm::GetBackend()->GetStationID(), [&](const Zyl::Message& message) {
        // Other messages of the station are passed over, so they do not count towards the expected
        // single warning.
        if (const auto* warning = Zyl::MessageCast<Hulm::OverrideReadOnlyPropertyWarningMessage>(message)) {
          const std::lock_guard lock(mutex);
          warnings.push_back({warning->GetKey().ToStdString(), warning->GetValue(), warning->GetItemID()});
        }
      });
  Hulm::ProjectItemVector items;
  const Zyl::ResultCode code = ImportProjectItems(nuvcore::utility::ToUTF8String(xml), kPath, items);
  // Comes before the first ASSERT, because an early return would leave a subscription whose
  // handler refers to the local mutex and vector.
  Zyl::StationRegistry::Unsubscribe(subscription);
  ASSERT_EQ(code, Zyl::kResult_Success);
  ASSERT_EQ(items.size(), 1u);
  // Queried rather than cast to FakeItem, since the real back-end made this item.
  const auto properties = items[0].Query<Hulm::IPropertyContainer>();
  SerializeableValue value;
  ASSERT_TRUE(properties->GetValue(Hulm::kOriginalProjectItemGuid, value));
  EXPECT_EQ(value, SerializeableValue(nuvcore::utility::ToUTF8String(kept)));
  ASSERT_TRUE(properties->GetValue(Hulm::kOriginalProjectItemProjectPath, value));
  EXPECT_EQ(value, SerializeableValue(nuvcore::utility::UTF16to8(nuvcore::utility::View(kPath))));
  const std::lock_guard lock(mutex);
  // Exactly one: the GUID tag is refused, while the path tag meets no read-only value and causes
  // no warning.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].key, Hulm::kOriginalProjectItemGuid.ToStdString());
  // The warning carries the value that was turned away, the item's own GUID, and not the one that
  // was kept.
  EXPECT_EQ(warnings[0].value, SerializeableValue(nuvcore::utility::ToUTF8String(guid)));
  EXPECT_EQ(warnings[0].itemID, 2);
}

// Three kinds of refusal by the real back-end: text that is no XML, XML that breaks off inside a
// tag, and well-formed XML with another root element. Each must answer a failure code without
// throwing and leave the vector empty.
TEST_F(Tagging, ATextTheBackendRefusesIsAFailure) {
  for (const char* xml : {"not xml", "<VeyraProjectItems version=\"1\"><Item itemID=\"1\"", "<xmeml/>"}) {
    SCOPED_TRACE(xml);
    Hulm::ProjectItemVector items;
    EXPECT_EQ(ImportProjectItems(nuvcore::utility::ToUTF8String(xml), kPath, items), Zyl::kResult_Failure);
    EXPECT_TRUE(items.empty());
  }
}

}  // namespace
