// What the render server does with an opened project: re-reads it when it changes,
// answers links, reports progress, renders XMP, lists items, opens files and remote
// assets through the right servers, and applies the project's own faults.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <pugixml.hpp>

#include "LinkTestSupport.h"

namespace {

using namespace linktest;
using nuvcore::utility::Guid;
using nuvmediatypes::RatioTime;
using veyra::ConnectionStatus;

constexpr const char* kOtherID = "11111111-2222-3333-4444-555555555555";
constexpr const char* kLinkedItem = "aaaaaaaa-0000-0000-0000-000000000001";

class ProjectServingTest : public LinkTest {
 protected:
  TempFolder folder;
};

TEST_F(ProjectServingTest, ChangesOnDiskAreSeenByTheNextLookup) {
  const auto path = folder.Write("edit.splx", SplicaProject(R"("name": "Before")"));
  auto opened = OpenSequence(path);
  ASSERT_TRUE(opened.source);
  const Guid before = opened.source->GetContentState();

  // Unchanged: the same content state.
  EXPECT_EQ(FindSource(*opened.project, kSequenceID)->GetContentState(), before);

  folder.Write("edit.splx", SplicaProject(R"("name": "After the edit")"));
  const auto edited = FindSource(*opened.project, kSequenceID);
  ASSERT_TRUE(edited);
  EXPECT_EQ(edited->GetName(), nuvcore::utility::ToUTF16("After the edit"));
  EXPECT_NE(edited->GetContentState(), before);
  EXPECT_EQ(opened.source->GetName(), nuvcore::utility::ToUTF16("Before")) << "a source keeps its description";

  std::filesystem::remove(path);
  Probe<ConnectionStatus, boost::shared_ptr<veyra::Source>> gone;
  opened.project->GetSource(gone.Callback(), Guid(std::string_view(kSequenceID)));
  EXPECT_EQ(std::get<0>(gone.Wait()), veyra::kConnectionStatus_NotFound);
}

TEST_F(ProjectServingTest, LinksAnswerBothQuestions) {
  const auto path = folder.Write("edit.splx", std::string(R"({"application": "Splica", "sources": [
      {"id": ")") + kSequenceID + R"(", "duration": 3, "links": [")" + kLinkedItem + R"("]},
      {"id": ")" + kOtherID + R"(", "duration": 3}]})");
  auto opened = OpenSequence(path);
  ASSERT_TRUE(opened.source);
  const auto other = FindSource(*opened.project, kOtherID);
  ASSERT_TRUE(other);
  const auto linked = [&](const char* id) {
    Probe<ConnectionStatus, bool> probe;
    opened.project->IsSourceLinked(probe.Callback(), Guid(std::string_view(id)));
    auto [status, value] = probe.Wait();
    EXPECT_EQ(status, 0);
    return value;
  };
  EXPECT_TRUE(linked(kLinkedItem));
  EXPECT_FALSE(linked(kOtherID));
  const auto contains = [](veyra::Source& source) {
    Probe<ConnectionStatus, bool> probe;
    source.DoesSourceContainLink(probe.Callback());
    return std::get<1>(probe.Wait());
  };
  EXPECT_TRUE(contains(*opened.source));
  EXPECT_FALSE(contains(*other));
}

TEST_F(ProjectServingTest, ProgressComesWhileAProjectOpens) {
  const auto path = folder.Write("edit.splx", SplicaProject());
  const auto server = ConnectServer<veyra::SplicaServer>();
  std::mutex mutex;
  std::vector<std::tuple<std::string, double, std::vector<nuvcore::utility::UTF16String>>> reports;
  server->SetProgressCallback([&](std::string text, double fraction, std::vector<nuvcore::utility::UTF16String> args) {
    std::lock_guard lock(mutex);
    reports.emplace_back(std::move(text), fraction, std::move(args));
  });
  auto [status, project] = OpenProject(*server, path);
  ASSERT_EQ(status, 0);
  veyra::LinkClient::WaitForIdle();
  std::lock_guard lock(mutex);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(std::get<0>(reports[0]).rfind("$$$/", 0), 0u);
  EXPECT_EQ(std::get<1>(reports[0]), 0.0);
  EXPECT_EQ(std::get<2>(reports[0]), std::vector<nuvcore::utility::UTF16String>{nuvcore::utility::ToUTF16("edit.splx")});
  EXPECT_EQ(std::get<1>(reports[1]), 1.0);
}

// A host that shows progress until the opening ends must see the reports the server
// sent before its answer, however slowly it takes them: the answer waits behind them.
TEST_F(ProjectServingTest, TheOpeningEndsAfterItsProgressIsDelivered) {
  const auto path = folder.Write("edit.splx", SplicaProject());
  const auto server = ConnectServer<veyra::SplicaServer>();
  std::atomic<int> delivered{0};
  server->SetProgressCallback([&](std::string, double, std::vector<nuvcore::utility::UTF16String>) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ++delivered;
  });
  std::atomic<int> seenAtTheAnswer{-1};
  Probe<ConnectionStatus, boost::shared_ptr<veyra::Project>> probe;
  server->OpenProject(
      [&, callback = probe.Callback()](ConnectionStatus status, boost::shared_ptr<veyra::Project> project) {
        seenAtTheAnswer = delivered.load();
        callback(status, std::move(project));
      },
      FileOf(path));
  auto [status, project] = probe.Wait();
  ASSERT_EQ(status, 0);
  EXPECT_EQ(seenAtTheAnswer.load(), 2);
}

TEST_F(ProjectServingTest, XMPIsTheProjectsOrAWrittenPacket) {
  const auto custom = folder.Write("custom.splx", SplicaProject(R"("xmp": "<x:xmpmeta>mine</x:xmpmeta>")"));
  const auto written = folder.Write("written.splx", SplicaProject(R"("name": "Tom & Jerry")"));
  const auto xmp = [](const std::string& path) {
    auto opened = OpenSequence(path);
    Probe<ConnectionStatus, std::string> probe;
    opened.source->RenderXMP(RatioTime(0), RatioTime(10), probe.Callback());
    auto [status, packet] = probe.Wait();
    EXPECT_EQ(status, 0);
    return packet;
  };
  EXPECT_EQ(xmp(custom), "<x:xmpmeta>mine</x:xmpmeta>");
  const std::string packet = xmp(written);
  pugi::xml_document document;
  ASSERT_TRUE(document.load_string(packet.c_str())) << packet;
  EXPECT_STREQ(document.select_node("//rdf:li").node().text().as_string(), "Tom & Jerry");
}

TEST_F(ProjectServingTest, ItemsXMLListsEveryItemAndMarksTheChosen) {
  const auto path = folder.Write("edit.splx", std::string(R"({"application": "Splica", "sources": [
      {"id": ")") + kSequenceID + R"(", "name": "One", "duration": 3},
      {"id": ")" + kOtherID + R"(", "name": "Two", "duration": 3}]})");
  auto opened = OpenSequence(path);
  ASSERT_TRUE(opened.project);
  Probe<ConnectionStatus, nuvcore::utility::UTF8String> probe;
  opened.project->GetItemsAsXML(probe.Callback(), {Guid(std::string_view(kOtherID))});
  auto [status, text] = probe.Wait();
  ASSERT_EQ(status, 0);
  pugi::xml_document document;
  ASSERT_TRUE(document.load_buffer(text.data(), text.size()));
  const auto root = document.child("VeyraProjectItems");
  EXPECT_STREQ(root.attribute("markedForImport").as_string(), "2");
  EXPECT_STREQ(root.attribute("path").as_string(), path.c_str());
  std::vector<std::string> names;
  for (const auto& item : root.children("Item")) names.push_back(item.attribute("name").as_string());
  EXPECT_EQ(names, (std::vector<std::string>{"One", "Two"}));
  EXPECT_EQ(root.find_child_by_attribute("Item", "itemID", "2").attribute("guid").as_string(), std::string(kOtherID));
}

TEST_F(ProjectServingTest, FilesOpenThroughFileServers) {
  const auto document = folder.Write("poster.rzd", std::string(R"({"application": "Rastel", "sources": [{"id": ")") + kOtherID +
                                                        R"(", "name": "Poster", "duration": 5}]})");
  const auto rastel = CreateServer<veyra::RastelServer>();
  ASSERT_TRUE(rastel);
  Probe<ConnectionStatus, boost::shared_ptr<veyra::FileServer>> fileServerProbe;
  rastel->GetFileServer(fileServerProbe.Callback());
  auto [fileServerStatus, fileServer] = fileServerProbe.Wait();
  ASSERT_TRUE(fileServer);
  Probe<ConnectionStatus, boost::shared_ptr<veyra::Source>, nuvcore::utility::UTF16String, std::int32_t, nuvcore::utility::UTF16String>
      opened;
  fileServer->OpenFile(opened.Callback(), FileOf(document));
  auto [status, source, name, count, application] = opened.Wait();
  ASSERT_EQ(status, 0);
  ASSERT_TRUE(source);
  EXPECT_EQ(source->GetName(), nuvcore::utility::ToUTF16("Poster"));
  EXPECT_EQ(name, nuvcore::utility::ToUTF16("Poster"));
  EXPECT_EQ(count, 1);
  EXPECT_EQ(application, nuvcore::utility::ToUTF16("Rastel"));
  EXPECT_EQ(source->GetSourceInfo().application, nuvcore::utility::ToUTF16("Rastel"));

  // The Rastel server opens no projects: its documents only go through the file server.
  const auto session = ConnectServer<veyra::RastelServer>();
  EXPECT_EQ(OpenProject(*session, document).first, veyra::kConnectionStatus_Unsupported);
}

TEST_F(ProjectServingTest, FinalCutProXMLOpensThroughTheSplicaFileServerLink) {
  const auto xml = folder.Write("cut.xml", R"(<xmeml version="5"><sequence><name>Cut</name><duration>48</duration>
      <rate><timebase>24</timebase></rate></sequence></xmeml>)");
  Probe<ConnectionStatus, boost::shared_ptr<veyra::FileServer>> linkProbe;
  veyra::SplicaServer::CreateFileServerLink(CreateServer<veyra::SplicaServer>(), linkProbe.Callback());
  auto [linkStatus, fileServer] = linkProbe.Wait();
  ASSERT_TRUE(fileServer);
  Probe<ConnectionStatus, boost::shared_ptr<veyra::Source>, nuvcore::utility::UTF16String, std::int32_t, nuvcore::utility::UTF16String>
      opened;
  fileServer->OpenFile(opened.Callback(), FileOf(xml));
  auto [status, source, name, count, application] = opened.Wait();
  ASSERT_EQ(status, 0);
  EXPECT_EQ(source->GetDuration(), RatioTime(2));
  EXPECT_EQ(source->GetParentProjectFile().FullPath(), nuvcore::utility::ToUTF16(xml));
  // A Splica session does not open Final Cut Pro XML as a project.
  const auto session = ConnectServer<veyra::SplicaServer>();
  EXPECT_EQ(OpenProject(*session, xml).first, veyra::kConnectionStatus_Unsupported);
}

TEST_F(ProjectServingTest, EachServerOpensOnlyItsApplicationsProjects) {
  const auto catalog = folder.Write("photos.qmcat", std::string(R"({"application": "Glimra", "sources": [{"id": ")") + kOtherID +
                                                         R"(", "duration": 1}]})");
  const auto glimra = CreateServer<veyra::GlimraServer>();
  Probe<ConnectionStatus, boost::shared_ptr<veyra::Server>> connected;
  glimra->Connect(connected.Callback());
  auto [status, session] = connected.Wait();
  ASSERT_TRUE(session);
  auto [openStatus, project] = OpenProject(*session, catalog);
  ASSERT_EQ(openStatus, 0);
  EXPECT_TRUE(FindSource(*project, kOtherID));
  const auto vitrel = ConnectServer<veyra::VitrelServer>();
  EXPECT_EQ(OpenProject(*vitrel, catalog).first, veyra::kConnectionStatus_Unsupported);
}

TEST_F(ProjectServingTest, RemoteAssetsOpenStraightToTheirSource) {
  const auto composition = folder.Write("asset.vtpx", std::string(R"({"application": "Vitrel", "sources": [{"id": ")") + kOtherID +
                                                           R"(", "name": "Asset", "duration": 2}]})");
  const auto server = ConnectServer<veyra::VitrelServer>();
  const auto open = [&](const veyra::UbiqaAssetRequestInfo& request) {
    Probe<ConnectionStatus, boost::shared_ptr<veyra::Source>> probe;
    server->OpenUbiqaAsset(probe.Callback(), request);
    return probe.Wait();
  };
  const auto request = veyra::UbiqaAssetRequestInfo::Make(Guid(std::string_view(kOtherID)), composition);
  EXPECT_TRUE(request.IsFilled());
  auto [status, source] = open(request);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(source->GetName(), nuvcore::utility::ToUTF16("Asset"));
  EXPECT_EQ(source->GetSourceInfo().assetRequest, request);
  EXPECT_FALSE(veyra::UbiqaAssetRequestInfo().IsFilled());
  EXPECT_EQ(std::get<0>(open(veyra::UbiqaAssetRequestInfo())), veyra::kConnectionStatus_BadInput);
  EXPECT_EQ(std::get<0>(open(veyra::UbiqaAssetRequestInfo::Make(Guid::CreateUnique(), composition))), veyra::kConnectionStatus_NotFound);
}

TEST_F(ProjectServingTest, TheProjectsOwnFaultsApply) {
  const auto path = folder.Write("faulty.splx", SplicaProject({}, R"("faults": {
      "RenderVideo": {"status": -31, "times": 2},
      "SendRequest": {"empty": true, "request": "com.orvane.veyra.Splica.GetStillRanges"},
      "DoesSourceContainLink": {"delayMs": 1}})"));
  auto opened = OpenSequence(path);
  ASSERT_TRUE(opened.source);
  Probe<ConnectionStatus, boost::shared_ptr<veyra::VideoRenderer>> acquired;
  opened.source->GetVideoRenderer(acquired.Callback(), veyra::VideoRenderOptions());
  const auto renderer = std::get<1>(acquired.Wait());
  ASSERT_TRUE(renderer);
  std::vector<std::int32_t> statuses;
  for (int i = 0; i < 3; ++i) {
    Probe<Guid, boost::shared_ptr<xlane::BinaryReference>, std::int32_t> probe;
    renderer->RenderVideo(probe.Callback(), Guid::CreateUnique(), RatioTime(i));
    statuses.push_back(std::get<2>(probe.Wait()));
  }
  EXPECT_EQ(statuses, (std::vector<std::int32_t>{-31, -31, 0}));
  Probe<ConnectionStatus, bool> late;
  opened.source->DoesSourceContainLink(late.Callback());
  EXPECT_EQ(std::get<0>(late.Wait()), 0);
}

}  // namespace
