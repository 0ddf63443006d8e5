// GetProjectItemsFromProject against the in-process render server: the three server
// steps and their calls, a failure injected at each of them, projects the server does
// not open, the guids handed on unchanged, and the server's own items XML read back
// through the host back-end.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "Hulm/Backend.h"
#include "Hulm/IProject.h"
#include "Hulm/IProjectItemGuid.h"
#include "Hulm/IProjectItemRoot.h"
#include "Hulm/IPropertyContainer.h"
#include "Hulm/ProjectItemPropertyKeys.h"
#include "VeyraMedia/ProjectItemsExport.h"
#include "nuvcore/threads/Gate.h"
#include "renderserver/RenderServer.h"
#include "veyra/CallCounters.h"
#include "veyra/FaultInjection.h"
#include "veyra/LinkClient.h"
#include "veyra/SplicaServer.h"

namespace {

using Hulm::SerializeableValue;
using nuvcore::utility::Guid;
using veyra::Fault;
using veyra::FaultInjection;
using veyra::Operation;

// Hosts bind the export by the mangled name of this exact type: path and identifiers by
// value, the items by reference.
static_assert(std::is_same_v<decltype(&VeyraMedia::GetProjectItemsFromProject),
                             Zyl::ResultCode (*)(nuvcore::utility::UTF16String, std::vector<Guid>, Hulm::ProjectItemVector&)>);

const Guid kFirst{0x6f1c0c1e, 0x3a34, 0x4c8e, {0x9a, 0x55, 0x0d, 0x7c, 0x2b, 0x1e, 0x4f, 0x10}};
const Guid kSecond{0x2b7e1516, 0x28ae, 0x4d2a, {0xa6, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c}};
const Guid kThird{0x0badf00d, 0x0000, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 1}};

const std::vector<Operation> kChain = {Operation::CreateVeyraServer, Operation::Connect, Operation::OpenProject,
                                       Operation::GetItemsAsXML};

std::string Source(const Guid& id, const std::string& name) {
  return "{\"id\": \"" + id.AsStdString() + "\", \"name\": \"" + name + "\", \"duration\": 10}";
}

class ProjectItemsExport : public testing::Test {
 protected:
  static void SetUpTestSuite() { veyra::renderserver::RegisterInProcessRenderServer(); }

  void SetUp() override {
    FaultInjection::ClearAll();
    veyra::CallCounters::Reset();
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    mFolder = std::filesystem::path(testing::TempDir()) /
              ("veyra-import-" + std::to_string(::getpid()) + "-" + info->name()) / "Projekte \u00e9t\u00e9";
    std::filesystem::remove_all(mFolder.parent_path());
    std::filesystem::create_directories(mFolder);
  }
  void TearDown() override {
    Hulm::ResetBackend();
    FaultInjection::ReleaseHeld();
    veyra::LinkClient::WaitForIdle();
    FaultInjection::ClearAll();
    std::filesystem::remove_all(mFolder.parent_path());
  }

  nuvcore::utility::UTF16String Write(const std::string& name, const std::string& text) {
    const auto path = mFolder / name;
    std::ofstream(path, std::ios::binary) << text;
    return nuvcore::utility::ToUTF16(path.string());
  }
  nuvcore::utility::UTF16String WriteSplica() {
    return Write("edit.splx", "{\"application\": \"Splica\", \"sources\": [" + Source(kFirst, "Sequence 01") + ", " +
                                  Source(kSecond, "Titles (silent)") + ", " + Source(kThird, "Dritte") + "]}");
  }
  static std::uint64_t Calls(Operation operation) { return veyra::CallCounters::Get(operation); }

 private:
  std::filesystem::path mFolder;
};

SerializeableValue ValueOf(const Zyl::InterfaceRef<Hulm::IProjectItem>& item, const nuvcore::utility::ImmutableString& key) {
  SerializeableValue value;
  item.Query<Hulm::IPropertyContainer>()->GetValue(key, value);
  return value;
}

TEST_F(ProjectItemsExport, ImportsEveryItemAndTagsTheAskedOnesWithTheirOrigin) {
  const auto path = WriteSplica();
  Hulm::ProjectItemVector items;
  ASSERT_EQ(VeyraMedia::GetProjectItemsFromProject(path, {kThird, kSecond}, items), Zyl::kResult_Success);
  for (const Operation operation : kChain) {
    SCOPED_TRACE(std::string(veyra::OperationName(operation)));
    EXPECT_EQ(Calls(operation), 1u);
  }
  ASSERT_EQ(items.size(), 3u);
  const Guid ids[] = {kFirst, kSecond, kThird};
  for (std::size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(items[i].Query<Hulm::IProjectItemRoot>()->GetItemID(), static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(items[i].Query<Hulm::IProjectItemGuid>()->GetGuid(), ids[i]);
  }
  EXPECT_EQ(items[0]->GetName(), u"Sequence 01");
  EXPECT_EQ(ValueOf(items[0], Hulm::kProjectItemMarkedForNotImportPropertyKey), SerializeableValue(true));
  EXPECT_TRUE(ValueOf(items[0], Hulm::kOriginalProjectItemGuid).IsEmpty());
  for (std::size_t i : {1u, 2u}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ValueOf(items[i], Hulm::kOriginalProjectItemGuid), SerializeableValue(ids[i].AsUTF8String()));
    EXPECT_EQ(ValueOf(items[i], Hulm::kOriginalProjectItemProjectPath),
              SerializeableValue(nuvcore::utility::UTF16to8(nuvcore::utility::View(path))));
    EXPECT_TRUE(ValueOf(items[i], Hulm::kProjectItemMarkedForNotImportPropertyKey).IsEmpty());
  }
}

// A back-end that hands every text to the XML back-end and keeps it.
class RecordingBackend final : public Hulm::IBackend {
 public:
  std::int32_t AddRef() override { return ++mCount; }
  std::int32_t Release() override {
    const std::int32_t remaining = --mCount;
    if (remaining == 0) delete this;
    return remaining;
  }
  Zyl::ResultCode QueryInterface(const Zyl::InterfaceID& iid, void** out) override {
    const Zyl::ResultCode result = QueryInterfaceNoAddRef(iid, out);
    if (Zyl::Succeeded(result)) AddRef();
    return result;
  }
  Zyl::ResultCode QueryInterfaceNoAddRef(const Zyl::InterfaceID& iid, void** out) override {
    if (!out) return Zyl::kResult_Failure;
    *out = iid == Hulm::IBackend::kIID || iid == ZylUnknown::kIID ? static_cast<Hulm::IBackend*>(this) : nullptr;
    return *out ? Zyl::kResult_Success : Zyl::kResult_NoInterface;
  }
  Zyl::ResultCode CreateObjectFromXML(const nuvcore::utility::UTF8String& xml,
                                      const nuvcore::utility::ImmutableString& typeName,
                                      Zyl::InterfaceRef<ZylUnknown>& outObject,
                                      Zyl::InterfaceRef<ZylUnknown>& outReport) override {
    texts.push_back(nuvcore::utility::ToStdString(nuvcore::utility::View(xml)));
    return mReal->CreateObjectFromXML(xml, typeName, outObject, outReport);
  }
  Zyl::StationID GetStationID() override { return mReal->GetStationID(); }

  std::vector<std::string> texts;

 private:
  ~RecordingBackend() override = default;
  std::atomic<std::int32_t> mCount{0};
  const Zyl::InterfaceRef<Hulm::IBackend> mReal = Hulm::GetBackend();
};

// The guids reach the server as they are: none marks nothing, and the marked list of
// the server's text names exactly the asked items (an unknown one is left out).
TEST_F(ProjectItemsExport, TheGuidsReachTheServerUnchanged) {
  const auto path = WriteSplica();
  const Zyl::InterfaceRef<RecordingBackend> backend(new RecordingBackend());
  Hulm::SetBackend(backend);
  const Guid unknown = Guid::CreateUnique();
  const struct {
    const char* name;
    std::vector<Guid> guids;
    std::string marked;
  } cases[] = {
      {"none", {}, "markedForImport=\"\""},
      {"two, last first", {kThird, kSecond}, "markedForImport=\"2 3\""},
      {"one twice and an unknown one", {kFirst, unknown, kFirst}, "markedForImport=\"1\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend->texts.clear();
    Hulm::ProjectItemVector items;
    ASSERT_EQ(VeyraMedia::GetProjectItemsFromProject(path, c.guids, items), Zyl::kResult_Success);
    ASSERT_EQ(backend->texts.size(), 1u);
    EXPECT_NE(backend->texts[0].find(c.marked), std::string::npos) << backend->texts[0];
    ASSERT_EQ(items.size(), 3u);
    if (c.guids.empty()) {
      for (const auto& item : items)
        EXPECT_EQ(ValueOf(item, Hulm::kProjectItemMarkedForNotImportPropertyKey), SerializeableValue(true));
    }
  }
}

// A failure at any server step ends the call with 0xa00f0001, makes no later call and
// leaves the caller's items as they were.
TEST_F(ProjectItemsExport, AFailureAtEachServerStepLeavesTheItemsUntouched) {
  const auto path = WriteSplica();
  for (std::size_t step = 0; step < kChain.size(); ++step) {
    for (const Fault& fault : {Fault::Status(veyra::kConnectionStatus_Failed), Fault::Empty()}) {
      SCOPED_TRACE(std::string(veyra::OperationName(kChain[step])) +
                   (fault.action == Fault::Action::kEmpty ? " empty" : " failed"));
      FaultInjection::ClearAll();
      veyra::CallCounters::Reset();
      FaultInjection::Set(kChain[step], fault);
      Hulm::ProjectItemVector items(2);
      EXPECT_EQ(VeyraMedia::GetProjectItemsFromProject(path, {kFirst}, items), Zyl::kResult_Failure);
      EXPECT_EQ(items.size(), 2u);
      EXPECT_FALSE(items[0] || items[1]);
      EXPECT_EQ(Calls(kChain[step]), 1u);
      for (std::size_t later = step + 1; later < kChain.size(); ++later) EXPECT_EQ(Calls(kChain[later]), 0u);
      veyra::LinkClient::WaitForIdle();
    }
  }
}

// The waits have no limit, so a late answer is waited for and then used.
TEST_F(ProjectItemsExport, LateAnswersAreWaitedFor) {
  for (const Operation operation : kChain) FaultInjection::Add(operation, Fault::Late(20));
  Hulm::ProjectItemVector items;
  EXPECT_EQ(VeyraMedia::GetProjectItemsFromProject(WriteSplica(), {kFirst}, items), Zyl::kResult_Success);
  EXPECT_EQ(items.size(), 3u);
}

TEST_F(ProjectItemsExport, ProjectsTheSplicaServerDoesNotOpenAreFailures) {
  const struct {
    const char* name;
    nuvcore::utility::UTF16String path;
  } cases[] = {
      {"missing file", nuvcore::utility::ToUTF16("/nonexistent/edit.splx")},
      {"empty path", u""},
      {"Vitrel project", Write("comp.vtp", "{\"application\": \"Vitrel\", \"sources\": [" + Source(kFirst, "C") + "]}")},
      {"not JSON", Write("broken.splx", "{\"application\": \"Splica\", \"sources\": [")},
      {"Splica project of another application", Write("other.splx", "{\"application\": \"Glimra\", \"sources\": []}")},
      {"UTF-16 text", Write("wide.splx", std::string("\xff\xfe{\0\"\0", 6))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Hulm::ProjectItemVector items;
    EXPECT_EQ(VeyraMedia::GetProjectItemsFromProject(c.path, {kFirst}, items), Zyl::kResult_Failure);
    EXPECT_TRUE(items.empty());
  }
}

TEST_F(ProjectItemsExport, AProjectWithoutSourcesGivesNoItems) {
  Hulm::ProjectItemVector items;
  EXPECT_EQ(VeyraMedia::GetProjectItemsFromProject(Write("empty.splx", "{\"application\": \"Splica\", \"sources\": []}"),
                                                   {kFirst}, items),
            Zyl::kResult_Success);
  EXPECT_TRUE(items.empty());
}

// The server's items XML, fetched through the link as the export does, is a project
// to the host back-end: the items in file order with names, GUIDs and the marked list.
TEST_F(ProjectItemsExport, TheServersItemsXMLIsReadBackByTheBackend) {
  const auto path = WriteSplica();
  // Shared with the callbacks, so that a callback after a timed-out wait writes nothing freed.
  struct Answer {
    nuvcore::threads::Gate gate{false};
    nuvcore::utility::UTF8String xml;
  };
  const auto answer = std::make_shared<Answer>();
  veyra::SplicaServer::CreateVeyraServer(
      [answer, path](veyra::ConnectionStatus, boost::shared_ptr<veyra::SplicaServer> server) {
        if (!server) return answer->gate.Open();
        server->Connect(
            [answer, path, server](veyra::ConnectionStatus, boost::shared_ptr<veyra::Server> session) {
              if (!session) return answer->gate.Open();
              session->OpenProject(
                  [answer, session](veyra::ConnectionStatus, boost::shared_ptr<veyra::Project> project) {
                    if (!project) return answer->gate.Open();
                    project->GetItemsAsXML(
                        [answer, project](veyra::ConnectionStatus, nuvcore::utility::UTF8String text) {
                          answer->xml = std::move(text);
                          answer->gate.Open();
                        },
                        {kSecond});
                  },
                  nuvcore::filesupport::File(path));
            },
            -1);
      },
      0);
  ASSERT_TRUE(answer->gate.PassThrough(10000)) << "waited 10 s for the items XML";
  const nuvcore::utility::UTF8String xml = answer->xml;
  ASSERT_FALSE(xml.empty());
  Zyl::InterfaceRef<ZylUnknown> made, report;
  ASSERT_EQ(Hulm::GetBackend()->CreateObjectFromXML(xml, nuvcore::utility::ImmutableString("Project"), made, report),
            Zyl::kResult_Success)
      << nuvcore::utility::ToStdString(nuvcore::utility::View(xml));
  const auto host = made.Query<Hulm::IProject>();
  ASSERT_TRUE(host);
  SerializeableValue marked;
  host.Query<Hulm::IPropertyContainer>()->GetValue(Hulm::kProjectItemMarkedForImportPropertyKey, marked);
  EXPECT_EQ(marked, SerializeableValue(nuvcore::utility::UTF8String(u8"2")));
  Hulm::ProjectItemVector items;
  host->GetRootItem().Query<Hulm::IProjectItemContainer>()->GetItems(items);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[1]->GetName(), u"Titles (silent)");
  EXPECT_EQ(items[2]->GetName(), u"Dritte");
  EXPECT_EQ(items[2].Query<Hulm::IProjectItemGuid>()->GetGuid(), kThird);
  EXPECT_EQ(ValueOf(items[0], nuvcore::utility::ImmutableString("frameRate")),
            SerializeableValue(nuvcore::utility::UTF8String(u8"30")));
}

}  // namespace
