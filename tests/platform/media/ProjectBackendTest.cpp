// The host back-end's projects from items XML: what a well-formed text becomes, the
// property containers of its project and items (read-only values, change messages,
// the back-end's station), load completion, and the refusal of texts that break a rule.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "TraceCapture.h"
#include "Hulm/Backend.h"
#include "Hulm/IProject.h"
#include "Hulm/IProjectItemContainer.h"
#include "Hulm/IProjectItemGuid.h"
#include "Hulm/IProjectItemRoot.h"
#include "Hulm/IPropertyContainer.h"
#include "Hulm/IReadReport.h"
#include "Hulm/PropertiesChangedMessage.h"
#include "Hulm/ProjectItemPropertyKeys.h"
#include "Ketl/ProjectLoadStatus.h"
#include "Ketl/ProjectLoadSupport.h"
#include "Zyl/StationRegistry.h"
#include "nuvcore/debug/Trace.h"
#include "nuvcore/utility/Guid.h"

namespace {

using Hulm::SerializeableValue;
using nuvcore::utility::ImmutableString;
using nuvcore::utility::UTF8String;

// Both identifiers are spelled in lower case. The case "item GUID twice in capitals" below repeats
// this one in upper case by hand, so a change here has to be made there too.
constexpr const char* kFirstGuid = "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10";
constexpr const char* kSecondGuid = "9a2b3c4d-5e6f-4a1b-8c2d-3e4f5a6b7c8d";

UTF8String Text(const std::string& text) { return nuvcore::utility::ToUTF8String(text); }

// The items XML as the render server writes it, pretty-printed, with one extra
// read-only property on the second item.
std::string ServerStyleXML() {
  // Tests reach these items by position: index 0 is the plain first item, index 1 the one with the
  // escaped ampersand and the two Property children. The "truncated" case also cuts this text in
  // half, so it must stay long enough for the half to end inside the document.
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<VeyraProjectItems version=\"1\" application=\"Splica\" path=\"/work/edit.splx\" "
                     "markedForImport=\"2\">\n"
                     "  <Item itemID=\"1\" guid=\"") +
         kFirstGuid +
         "\" name=\"Sequence 01\" kind=\"sequence\" duration=\"10\" frameRate=\"24000/1001\"\n"
         "        width=\"1920\" height=\"1080\" hasAudio=\"true\" markedForImport=\"false\"/>\n"
         "  <Item itemID=\"2\" guid=\"" +
         std::string(kSecondGuid) +
         "\" name=\"Titles &amp; credits\" kind=\"sequence\" markedForImport=\"true\">\n"
         "    <Property key=\"Hulm.ProjectItem.OriginalGuid\" value=\"00000000-0000-4000-8000-000000000001\" "
         "readOnly=\"true\"/>\n"
         "    <Property key=\"locked\" type=\"bool\" value=\"true\"/>\n"
         "  </Item>\n"
         "</VeyraProjectItems>\n";
}

// Holds all that one creation call gives back. On success the tests expect an object and no
// report; on a refusal they expect no object and a report whose sentence explains it.
struct Made {
  Zyl::ResultCode code;
  Zyl::InterfaceRef<ZylUnknown> object;
  Zyl::InterfaceRef<ZylUnknown> report;

  // Gives an empty string when the report offers no IReadReport, so the result can be searched or
  // streamed into a failure text without a check first.
  std::string Message() const {
    const auto read = report.Query<Hulm::IReadReport>();
    return read ? nuvcore::utility::ToStdString(nuvcore::utility::View(read->GetMessage())) : std::string();
  }
};

// Runs the installed back-end on the text, so a back-end must be installed when this is called.
// The starting code is only a placeholder that the call's result replaces; the object and the
// report are filled in as out parameters.
Made Make(const std::string& xml, const char* type = "Project") {
  Made made{Zyl::kResult_Success, {}, {}};
  made.code = Hulm::GetBackend()->CreateObjectFromXML(Text(xml), ImmutableString::CreateStatic(type), made.object,
                                                      made.report);
  return made;
}

// Asks the root item for its container side and returns the items in the order the container lists
// them. The project must not be empty and its root must offer IProjectItemContainer, because
// neither is checked here; tests therefore assert on the project first.
Hulm::ProjectItemVector ItemsOf(const Zyl::InterfaceRef<Hulm::IProject>& project) {
  Hulm::ProjectItemVector items;
  project->GetRootItem().Query<Hulm::IProjectItemContainer>()->GetItems(items);
  return items;
}

// Drops the found-or-not answer of GetValue: a missing key leaves the default-made value in place,
// which then shows up as a mismatch in the comparison. Tests that care about absence call GetValue
// themselves.
SerializeableValue ValueOf(const Zyl::InterfaceRef<Hulm::IPropertyContainer>& properties, const ImmutableString& key) {
  SerializeableValue value;
  properties->GetValue(key, value);
  return value;
}

TEST(ProjectBackend, ServerStyleTextBecomesAProjectOfItemsWithTheirProperties) {
  const Made made = Make(ServerStyleXML());
  ASSERT_EQ(made.code, Zyl::kResult_Success) << made.Message();
  // A report comes only with a refusal, so its absence is part of what success means.
  EXPECT_FALSE(made.report);
  const auto project = made.object.Query<Hulm::IProject>();
  ASSERT_TRUE(project);
  const auto projectProperties = project.Query<Hulm::IPropertyContainer>();
  ASSERT_TRUE(projectProperties);
  // The root's markedForImport attribute is a list of item numbers and is kept as text, so the
  // expected value is the string "2" and not a number.
  EXPECT_EQ(ValueOf(projectProperties, Hulm::kProjectItemMarkedForImportPropertyKey), SerializeableValue(Text("2")));
  EXPECT_EQ(ValueOf(projectProperties, ImmutableString("application")), SerializeableValue(Text("Splica")));

  const auto root = project->GetRootItem();
  // The root item has number 0 although the text gives it none, and its name is the path attribute
  // of the root element.
  EXPECT_EQ(root.Query<Hulm::IProjectItemRoot>()->GetItemID(), 0);
  EXPECT_EQ(root->GetName(), u"/work/edit.splx");
  const auto items = ItemsOf(project);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].Query<Hulm::IProjectItemRoot>()->GetItemID(), 1);
  EXPECT_EQ(items[0]->GetName(), u"Sequence 01");
  // Compares parsed identifiers rather than their spelling, so upper or lower case in the text
  // would make no difference.
  EXPECT_EQ(items[0].Query<Hulm::IProjectItemGuid>()->GetGuid(), nuvcore::utility::Guid(std::string_view(kFirstGuid)));
  EXPECT_EQ(items[1]->GetName(), u"Titles & credits");
  const auto first = items[0].Query<Hulm::IPropertyContainer>();
  // The fraction stays text exactly as written; nothing divides 24000 by 1001.
  EXPECT_EQ(ValueOf(first, ImmutableString("frameRate")), SerializeableValue(Text("24000/1001")));
  const auto second = items[1].Query<Hulm::IPropertyContainer>();
  // The type="bool" on the Property element turns "true" into a real boolean, which is why this is
  // not compared with Text("true").
  EXPECT_EQ(ValueOf(second, ImmutableString("locked")), SerializeableValue(true));
  // Starting from a known value shows that a lookup of an absent key returns false and also leaves
  // the caller's variable alone.
  SerializeableValue untouched(Text("kept"));
  EXPECT_FALSE(second->GetValue(ImmutableString("absent"), untouched));
  EXPECT_EQ(untouched, SerializeableValue(Text("kept")));
}

TEST(ProjectBackend, ReadOnlyValuesAreKeptUnlessOverriddenAndEqualValuesOverrideNothing) {
  const auto project = Make(ServerStyleXML()).object.Query<Hulm::IProject>();
  ASSERT_TRUE(project);
  const auto properties = ItemsOf(project)[1].Query<Hulm::IPropertyContainer>();
  const SerializeableValue stored(Text("00000000-0000-4000-8000-000000000001"));
  const SerializeableValue other(Text(kSecondGuid));
  // The answer is yes only when three things meet: the stored value is read-only, the new value
  // differs from it, and the override flag is not given. The next three checks each take one of
  // these away.
  EXPECT_TRUE(properties->WouldOverrideReadOnly(Hulm::kOriginalProjectItemGuid, other, Hulm::kPropertyFlag_None));
  EXPECT_FALSE(properties->WouldOverrideReadOnly(Hulm::kOriginalProjectItemGuid, stored, Hulm::kPropertyFlag_None));
  EXPECT_FALSE(
      properties->WouldOverrideReadOnly(Hulm::kOriginalProjectItemGuid, other, Hulm::kPropertyFlag_OverrideReadOnly));
  EXPECT_FALSE(properties->WouldOverrideReadOnly(ImmutableString("locked"), SerializeableValue(false), 0))
      << "a value that is not read-only may be replaced";
  // Setting follows the same rule as the question above: without the flag it fails and the old
  // value stays, with the flag the new value replaces it.
  EXPECT_EQ(properties->SetValue(Hulm::kOriginalProjectItemGuid, other, Hulm::kPropertyFlag_None), Zyl::kResult_Failure);
  EXPECT_EQ(ValueOf(properties, Hulm::kOriginalProjectItemGuid), stored);
  EXPECT_EQ(properties->SetValue(Hulm::kOriginalProjectItemGuid, other, Hulm::kPropertyFlag_OverrideReadOnly),
            Zyl::kResult_Success);
  EXPECT_EQ(ValueOf(properties, Hulm::kOriginalProjectItemGuid), other);
  // A key that did not exist can be created read-only in one call; the flag then guards it against
  // the next different value.
  EXPECT_EQ(properties->SetValue(ImmutableString("new"), SerializeableValue(true), Hulm::kPropertyFlag_ReadOnly),
            Zyl::kResult_Success);
  EXPECT_TRUE(properties->WouldOverrideReadOnly(ImmutableString("new"), SerializeableValue(false), 0));
}

// CompleteSet broadcasts the changed keys, once each and in order, to the back-end's
// station; a quiet one and one with nothing changed send nothing.
TEST(ProjectBackend, CompleteSetTellsTheBackendStationWhichKeysChanged) {
  // Guards both lists, since the handler fills them and the test body reads them; the checks then
  // do not depend on which thread delivers the message.
  std::mutex mutex;
  std::vector<std::vector<std::string>> heard;
  std::vector<std::int64_t> itemIDs;
  const auto subscription =
      Zyl::StationRegistry::Subscribe(Hulm::GetBackend()->GetStationID(), [&](const Zyl::Message& message) {
        // Other kinds of message may arrive at the same station, so anything that is not a
        // property change is passed over.
        const auto* changed = Zyl::MessageCast<Hulm::PropertiesChangedMessage>(message);
        if (!changed) return;
        std::vector<std::string> keys;
        for (const auto& key : changed->GetKeys()) keys.push_back(key.ToStdString());
        const std::lock_guard lock(mutex);
        heard.push_back(keys);
        itemIDs.push_back(changed->GetItemID());
      });
  const auto project = Make(ServerStyleXML()).object.Query<Hulm::IProject>();
  ASSERT_TRUE(project);
  const auto properties = ItemsOf(project)[0].Query<Hulm::IPropertyContainer>();
  EXPECT_EQ(properties->GetStationID(), Hulm::GetBackend()->GetStationID());
  // The key b is set twice with a in between. The message lists keys in the order they were first
  // set, so b, a, b is heard as {"b", "a"}.
  properties->SetValue(ImmutableString("b"), SerializeableValue(true), 0);
  properties->SetValue(ImmutableString("a"), SerializeableValue(true), 0);
  properties->SetValue(ImmutableString("b"), SerializeableValue(false), 0);
  properties->CompleteSet(false);
  // The first call used up the pending keys, so this one has nothing to tell and sends no second
  // message.
  properties->CompleteSet(false);
  properties->SetValue(ImmutableString("c"), SerializeableValue(true), 0);
  // The quiet form ends the set without a broadcast, so c appears in none of the messages heard.
  properties->CompleteSet(true);
  project.Query<Hulm::IPropertyContainer>()->SetValue(ImmutableString("p"), SerializeableValue(true), 0);
  project.Query<Hulm::IPropertyContainer>()->CompleteSet(false);
  // The handler refers to local variables of this test, so the subscription has to end before they
  // go out of scope.
  Zyl::StationRegistry::Unsubscribe(subscription);
  const std::lock_guard lock(mutex);
  EXPECT_EQ(heard, (std::vector<std::vector<std::string>>{{"b", "a"}, {"p"}}));
  // Item 1 sent the first message. The project's own container reports -1, which keeps it apart
  // from the root item, whose number is 0.
  EXPECT_EQ(itemIDs, (std::vector<std::int64_t>{1, -1}));
}

TEST(ProjectBackend, CompleteLoadTakesOnlyASupportMadeForTheProject) {
  const auto project = Make(ServerStyleXML()).object.Query<Hulm::IProject>();
  const auto other = Make(ServerStyleXML()).object.Query<Hulm::IProject>();
  ASSERT_TRUE(project && other);
  const auto status = Ketl::ProjectLoadStatus::Create();
  // This support belongs to another project made from the very same text, so a refusal shows that
  // the project object itself is compared and not its content.
  const auto foreign = Ketl::ProjectLoadSupport::Create(other, Hulm::kProjectLoadType_Import, status)
                           .Query<Hulm::IProjectLoadSupport>();
  // Starts as true so that the later check for false proves the successful call wrote to it.
  bool modified = true;
  EXPECT_EQ(project->CompleteLoad(foreign, modified), Zyl::kResult_Failure);
  EXPECT_EQ(project->CompleteLoad({}, modified), Zyl::kResult_Failure);
  // Both refused calls must leave the shared status open; it is completed only by the support made
  // for this project, further down.
  EXPECT_FALSE(status->IsComplete());
  const auto own = Ketl::ProjectLoadSupport::Create(project, Hulm::kProjectLoadType_Import, status)
                       .Query<Hulm::IProjectLoadSupport>();
  ASSERT_TRUE(own);
  EXPECT_EQ(own->GetLoadType(), Hulm::kProjectLoadType_Import);
  EXPECT_EQ(project->CompleteLoad(own, modified), Zyl::kResult_Success);
  EXPECT_FALSE(modified);
  EXPECT_TRUE(status->IsComplete());
  EXPECT_FALSE(Ketl::ProjectLoadSupport::Create({}, Hulm::kProjectLoadType_Import, status));
}

// Builds well-formed text with one numbered item around depth bare ones: Nested(2) holds three
// <Item> elements inside each other. The inner ones carry no number or identifier.
std::string Nested(std::size_t depth) {
  std::string text = "<VeyraProjectItems version=\"1\"><Item itemID=\"1\" guid=\"" + std::string(kFirstGuid) + "\">";
  for (std::size_t i = 0; i < depth; ++i) text += "<Item>";
  for (std::size_t i = 0; i < depth; ++i) text += "</Item>";
  return text + "</Item></VeyraProjectItems>";
}

// The attributes are appended straight after the version, so a caller passes them with a leading
// space, as in " markedForImport=\"1 two\"".
std::string Items(const std::string& rootAttributes, const std::string& items) {
  return "<VeyraProjectItems version=\"1\"" + rootAttributes + ">" + items + "</VeyraProjectItems>";
}

std::string Item(const std::string& id, const std::string& guid, const std::string& rest = "") {
  return "<Item itemID=\"" + id + "\" guid=\"" + guid + "\"" + rest + "/>";
}

// Every text that breaks a rule is refused whole with a sentence naming the rule, the
// trace line says the same, and nothing is made.
TEST(ProjectBackend, TextsThatBreakARuleAreRefusedWithASentence) {
  const std::string one = Item("1", kFirstGuid);
  const std::string full = ServerStyleXML();
  // Each message is a fragment to be found somewhere in the full sentence. The huge item number,
  // 9223372036854775808, is one more than a signed 64-bit integer can hold, so it tests the range
  // and not the spelling.
  const struct {
    const char* name;
    std::string xml;
    std::string message;
  } cases[] = {
      {"empty", "", "the text is empty"},
      {"not XML", "{\"application\": \"Splica\"}", "not well-formed XML"},
      {"truncated", full.substr(0, full.size() / 2), "not well-formed XML"},
      {"unclosed root", "<VeyraProjectItems version=\"1\">", "not well-formed XML"},
      {"nesting without end", Nested(200000), "<Item> at byte"},
      {"unclosed nesting", std::string(100000, '<') + "a>", "not well-formed XML"},
      {"another root", "<xmeml version=\"5\"/>", "the root element is <xmeml>, not <VeyraProjectItems>"},
      {"two roots", Items("", one) + Items("", one), "a second root element"},
      {"text at the root", Items("", one + "loose words"), "text inside <VeyraProjectItems>"},
      {"version 2", "<VeyraProjectItems version=\"2\"/>", "version \"2\" must be 1"},
      {"no version", "<VeyraProjectItems/>", "version \"\" must be 1"},
      {"bin element", Items("", "<Bin/>"), "only <Item> elements may be there"},
      {"item number twice", Items("", one + Item("1", kSecondGuid)), "itemID 1 is given to two items"},
      {"item GUID twice", Items("", one + Item("2", kFirstGuid)), "is given to two items"},
      {"item GUID twice in capitals", Items("", one + Item("2", "6F1C0C1E-3A34-4C8E-9A55-0D7C2B1E4F10")),
       "is given to two items"},
      {"huge item number", Items("", Item("9223372036854775808", kFirstGuid)), "is not a whole number"},
      {"item number with a word", Items("", Item("12abc", kFirstGuid)), "itemID \"12abc\""},
      {"no item number", Items("", "<Item guid=\"" + std::string(kFirstGuid) + "\"/>"), "itemID is missing"},
      {"bad GUID", Items("", Item("1", "6f1c0c1e")), "guid \"6f1c0c1e\" is not an identifier"},
      {"huge marked number", Items(" markedForImport=\"1 99999999999999999999\"", one),
       "markedForImport: \"99999999999999999999\" is not a whole number"},
      {"word in marked list", Items(" markedForImport=\"1 two\"", one), "markedForImport: \"two\""},
      {"property key twice",
       Items("", "<Item itemID=\"1\" guid=\"" + std::string(kFirstGuid) +
                     "\" name=\"a\"><Property key=\"name\" value=\"b\"/></Item>"),
       "property name given twice"},
      {"property of unknown type",
       Items("", "<Item itemID=\"1\" guid=\"" + std::string(kFirstGuid) +
                     "\"><Property key=\"k\" type=\"number\" value=\"1\"/></Item>"),
       "type \"number\" must be text or bool"},
      {"bool property that is no bool",
       Items("", "<Item itemID=\"1\" guid=\"" + std::string(kFirstGuid) +
                     "\"><Property key=\"k\" type=\"bool\" value=\"yes\"/></Item>"),
       "value \"yes\" of a bool must be true or false"},
      {"property without value",
       Items("", "<Item itemID=\"1\" guid=\"" + std::string(kFirstGuid) + "\"><Property key=\"k\"/></Item>"),
       "value is missing"},
      {"property holding an element",
       Items("", "<Item itemID=\"1\" guid=\"" + std::string(kFirstGuid) +
                     "\"><Property key=\"k\" value=\"v\"><Item/></Property></Item>"),
       "a property holds nothing"},
  };
  testtrace::TraceCapture trace({{"Hulm", 0}}, testtrace::TraceCapture::StandardError::Keep);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Lines from the case before must go, or the count of exactly one line per refusal would be
    // wrong from the second case on.
    trace.Clear();
    const Made made = Make(c.xml);
    EXPECT_EQ(made.code, Zyl::kResult_Failure);
    EXPECT_FALSE(made.object);
    EXPECT_NE(made.Message().find(c.message), std::string::npos) << made.Message();
    // Searching backwards from position 0 can match only at the very start, so this checks the
    // prefix.
    EXPECT_EQ(made.Message().rfind("items XML: ", 0), 0u) << made.Message();
    const auto lines = trace.Lines();
    // Stops the test before lines[0] is read when no line was traced.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "<Hulm> <0> " + made.Message() + "\r\n");
  }
}

TEST(ProjectBackend, NegativeAndSignedNumbersAreWholeNumbers) {
  // Spaces, a tab and a line break all separate the numbers in the list, also before the first and
  // after the last. A leading plus is accepted and dropped, so "+7" becomes item 7.
  const Made made = Make(Items(" markedForImport=\" -5\t+7\n0 \"", Item("-5", kFirstGuid) + Item("+7", kSecondGuid)));
  ASSERT_EQ(made.code, Zyl::kResult_Success) << made.Message();
  const auto items = ItemsOf(made.object.Query<Hulm::IProject>());
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].Query<Hulm::IProjectItemRoot>()->GetItemID(), -5);
  EXPECT_EQ(items[1].Query<Hulm::IProjectItemRoot>()->GetItemID(), 7);
}

TEST(ProjectBackend, AnUnknownTypeIsNotSupportedAndAProjectWithoutItemsIsFine) {
  const Made clip = Make(ServerStyleXML(), "Clip");
  // A wrong type has its own code, distinct from the kResult_Failure given for a text that breaks
  // a rule, though both come with a sentence.
  EXPECT_EQ(clip.code, Zyl::kResult_NotSupported);
  EXPECT_FALSE(clip.object);
  EXPECT_NE(clip.Message().find("no objects of type \"Clip\""), std::string::npos) << clip.Message();

  const Made empty = Make("<VeyraProjectItems version=\"1\"/>");
  ASSERT_EQ(empty.code, Zyl::kResult_Success) << empty.Message();
  EXPECT_TRUE(ItemsOf(empty.object.Query<Hulm::IProject>()).empty());
  SerializeableValue marked;
  // Without the attribute on the root element the property does not exist at all; it is not stored
  // as an empty list.
  EXPECT_FALSE(empty.object.Query<Hulm::IPropertyContainer>()->GetValue(Hulm::kProjectItemMarkedForImportPropertyKey,
                                                                        marked));
}

TEST(ProjectBackend, SetBackendInstallsAnotherOrNoneAndResetBringsTheXmlBackendBack) {
  // Keeps a reference to the back-end, so the last check can show that the reset brings back the
  // same object and not a fresh one.
  const auto original = Hulm::GetBackend();
  ASSERT_TRUE(original);
  Hulm::SetBackend({});
  EXPECT_FALSE(Hulm::GetBackend());
  // The installed back-end is shared by the tests of this process, and Make uses it unchecked, so
  // it must be restored before this test ends.
  Hulm::ResetBackend();
  EXPECT_EQ(Hulm::GetBackend(), original);
}

}  // namespace
