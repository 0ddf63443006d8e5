// A failed call's reason reaches its caller: inside the callback that reports the
// failure, LinkClient::CallFailureReason gives the render server's words (a damaged
// project names the file and the member), the same over either transport; it is empty
// for a call that succeeded, for a failure decided without the server, and outside
// callbacks, so no reason is read for the wrong call.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "LinkTestSupport.h"
#include "nuvcore/utility/Guid.h"

namespace {

using namespace linktest;
using veyra::ConnectionStatus;
using veyra::Fault;
using veyra::FaultInjection;
using veyra::Operation;

using ReasonProbe = Probe<ConnectionStatus, std::string>;

// A callback for a call answering (status, rest...) that records the status and the
// reason read inside the callback.
template <class... Rest>
auto RecordingReason(ReasonProbe& probe) {
  return [callback = probe.Callback()](ConnectionStatus status, Rest...) {
    callback(status, veyra::LinkClient::CallFailureReason());
  };
}

class FailureReasonTest : public LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    server = ConnectServer<veyra::SplicaServer>();
    ASSERT_TRUE(server);
    project = OpenProject(*server, good).second;
    ASSERT_TRUE(project);
    Probe<ConnectionStatus, boost::shared_ptr<veyra::FileServer>> linked;
    veyra::SplicaServer::CreateFileServerLink(CreateServer<veyra::SplicaServer>(), linked.Callback());
    fileServer = std::get<1>(linked.Wait());
    ASSERT_TRUE(fileServer);
  }

  TempFolder folder;
  const std::string good = folder.Write("good.splx", SplicaProject());
  // A duration below zero, given as a fraction, in a file with a non-ASCII name.
  const std::string damaged = folder.Write("schäden.splx", R"({"application": "Splica", "sources": [{"id": ")" +
                                                            std::string(kSequenceID) + R"(", "duration": "-5/2"}]})");
  const std::string finalCut = folder.Write(
      "cut.xml", R"(<xmeml version="4"><sequence><name>x</name><rate><timebase>25</timebase></rate></sequence></xmeml>)");
  const std::string missing = folder.PathOf("missing.splx");
  boost::shared_ptr<veyra::Server> server;
  boost::shared_ptr<veyra::Project> project;
  boost::shared_ptr<veyra::FileServer> fileServer;
};

TEST_F(FailureReasonTest, TheCallbackOfAFailedCallReadsTheServersReason) {
  using ProjectResult = boost::shared_ptr<veyra::Project>;
  using SourceResult = boost::shared_ptr<veyra::Source>;
  const struct {
    const char* name;
    std::function<void(ReasonProbe&)> start;
    ConnectionStatus status;
    std::string reason;
  } cases[] = {
      {"damaged project",
       [&](ReasonProbe& p) { server->OpenProject(RecordingReason<ProjectResult>(p), FileOf(damaged)); },
       veyra::kConnectionStatus_BadInput, damaged + ": sources[0].duration: must be more than 0"},
      {"missing project",
       [&](ReasonProbe& p) { server->OpenProject(RecordingReason<ProjectResult>(p), FileOf(missing)); },
       veyra::kConnectionStatus_NotFound, missing + ": no such project file"},
      {"unknown source",
       [&](ReasonProbe& p) {
         project->GetSource(RecordingReason<SourceResult>(p),
                            nuvcore::utility::Guid(std::string_view("0badf00d-0000-4000-8000-000000000001")));
       },
       veyra::kConnectionStatus_NotFound, good + ": no source 0badf00d-0000-4000-8000-000000000001"},
      {"damaged Final Cut Pro XML through a file server",
       [&](ReasonProbe& p) {
         fileServer->OpenFile(
             RecordingReason<SourceResult, nuvcore::utility::UTF16String, std::int32_t, nuvcore::utility::UTF16String>(p),
             FileOf(finalCut));
       },
       veyra::kConnectionStatus_BadInput, finalCut + ": sequence[0]: needs a <duration> of more than 0 frames"},
      {"a call that succeeds",
       [&](ReasonProbe& p) { project->GetItemsAsXML(RecordingReason<nuvcore::utility::UTF8String>(p), {}); },
       veyra::kConnectionStatus_Success, ""},
      // Decided by the client alone: no server was asked, so there is no reason to give.
      {"an injected status",
       [&](ReasonProbe& p) {
         FaultInjection::Set(Operation::OpenProject, Fault::Status(-9));
         server->OpenProject(RecordingReason<ProjectResult>(p), FileOf(damaged));
       },
       -9, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReasonProbe probe;
    c.start(probe);
    const auto [status, reason] = probe.Wait();
    FaultInjection::ClearAll();
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(reason, c.reason);
    EXPECT_EQ(veyra::LinkClient::CallFailureReason(), "") << "outside a callback";
  }
}

// Many failed and successful calls at once, answered on several pool threads: each
// callback reads its own call's reason.
TEST_F(FailureReasonTest, EachCallbackReadsTheReasonOfItsOwnCall) {
  constexpr int kPairs = 24;
  std::vector<std::unique_ptr<ReasonProbe>> failed, found;
  for (int i = 0; i < kPairs; ++i) {
    failed.push_back(std::make_unique<ReasonProbe>());
    found.push_back(std::make_unique<ReasonProbe>());
    server->OpenProject(RecordingReason<boost::shared_ptr<veyra::Project>>(*failed.back()), FileOf(damaged));
    project->GetSource(RecordingReason<boost::shared_ptr<veyra::Source>>(*found.back()),
                       nuvcore::utility::Guid(std::string_view(kSequenceID)));
  }
  for (int i = 0; i < kPairs; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(std::get<1>(failed[i]->Wait()), damaged + ": sources[0].duration: must be more than 0");
    const auto [status, reason] = found[i]->Wait();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(reason, "");
  }
}

}  // namespace
