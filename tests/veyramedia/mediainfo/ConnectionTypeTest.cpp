// The connection types that the opening hands to the link client, as the render server
// receives them: the in-process server is wrapped in one that records the "Hello" of
// every server creation and every "Connect" before passing them on. Host kind 8 creates
// the Vitrel and Splica servers with type 1, every other host kind with 0; Connect is
// always given -1. Its own test program, since it replaces the in-process server.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "MediaInfoLinkFixture.h"
#include "linkwire/Operations.h"
#include "linkwire/ServerEngine.h"
#include "mediainfo/VeyraMediaInfo.h"
#include "nuvcore/serialization/Readers.h"
#include "renderserver/RenderServer.h"

namespace {

using InfoTest::kFirstID;
using VeyraMedia::VeyraMediaInfo;
namespace ns = nuvcore::serialization;

// What one recorded request carried.
struct Seen {
  std::string op;           // "Hello" or "Connect"
  std::string application;  // Hello only
  std::int32_t connectionType;
  friend bool operator==(const Seen&, const Seen&) = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& seen) {
  return os << seen.op << "(" << seen.application << ", " << seen.connectionType << ")";
}

class Recorder {
 public:
  void Record(const veyra::wire::Message& message) {
    if (message.op != veyra::wire::Hello::kName && message.op != veyra::wire::Connect::kName) return;
    const auto application = ns::GetUTF8TextInObject(message.body, u8"application");
    Seen seen{message.op, std::string(application.begin(), application.end()),
              ns::GetIntegerInObject<std::int32_t>(message.body, u8"connectionType", -100)};
    const std::lock_guard lock(mMutex);
    mSeen.push_back(std::move(seen));
  }
  std::vector<Seen> Take() {
    const std::lock_guard lock(mMutex);
    return std::exchange(mSeen, {});
  }

 private:
  std::mutex mMutex;
  std::vector<Seen> mSeen;
};

// The client's side of one connection: records, then hands the message to the engine.
class RecordingSink : public veyra::wire::MessageSink {
 public:
  RecordingSink(std::shared_ptr<veyra::wire::MessageSink> engine, std::shared_ptr<Recorder> recorder)
      : mEngine(std::move(engine)), mRecorder(std::move(recorder)) {}
  void Deliver(veyra::wire::Message message) override {
    mRecorder->Record(message);
    mEngine->Deliver(std::move(message));
  }
  void Fail(const std::string& reason) override { mEngine->Fail(reason); }

 private:
  std::shared_ptr<veyra::wire::MessageSink> mEngine;
  std::shared_ptr<Recorder> mRecorder;
};

class RecordingServer : public veyra::wire::ServerEngine {
 public:
  explicit RecordingServer(std::shared_ptr<Recorder> recorder)
      : mEngine(veyra::renderserver::CreateEngine()), mRecorder(std::move(recorder)) {}
  std::shared_ptr<veyra::wire::MessageSink> Open(std::shared_ptr<veyra::wire::MessageSink> toClient,
                                                 std::shared_ptr<xlane::BlockPool> blocks) override {
    auto toEngine = mEngine->Open(std::move(toClient), std::move(blocks));
    if (!toEngine) return nullptr;
    return std::make_shared<RecordingSink>(std::move(toEngine), mRecorder);
  }
  void Shutdown() override { mEngine->Shutdown(); }

 private:
  std::shared_ptr<veyra::wire::ServerEngine> mEngine;
  std::shared_ptr<Recorder> mRecorder;
};

std::shared_ptr<Recorder>& TheRecorder() {
  static auto recorder = std::make_shared<Recorder>();
  return recorder;
}

class ConnectionType : public InfoTest::LinkTest {
 protected:
  static void SetUpTestSuite() {
    InfoTest::LinkTest::SetUpTestSuite();
    veyra::wire::RegisterInProcessEngine(std::make_shared<RecordingServer>(TheRecorder()));
  }
  void SetUp() override {
    InfoTest::LinkTest::SetUp();
    TheRecorder()->Take();
  }
};

struct Row {
  const char* file;
  const char* application;  // empty: a Final Cut Pro XML file
  const char* server;       // the application named in the server's Hello
  bool takesConnectionType;
  bool connects;
};

TEST_F(ConnectionType, HostKindEightCreatesVitrelAndSplicaServersWithTypeOneAndConnectGetsMinusOne) {
  const Row rows[] = {
      {"comp.vtp", "Vitrel", "Vitrel", true, true},    {"edit.splx", "Splica", "Splica", true, true},
      {"seq.xml", "", "Splica", true, false},          {"ART.RZD", "Rastel", "Rastel", false, false},
      {"photos.qmcat", "Glimra", "Glimra", false, true},
  };
  for (const Row& row : rows) {
    const auto path = *row.application ? WriteProject(row.file, row.application)
                                       : Write(row.file, InfoTest::FcpXML("Sequence 01", kFirstID));
    for (const std::int32_t kind : {0, 1, 5, 7, 8, 9, 11}) {
      SCOPED_TRACE(std::string(row.file) + " in host kind " + std::to_string(kind));
      Tov::SetApplicationType(kind);
      TheRecorder()->Take();
      {
        Zyl::InterfaceRef<VeyraMediaInfo> info;
        ASSERT_EQ(VeyraMediaInfo::Create(info, path, kFirstID), Zyl::kResult_Success);
      }
      veyra::LinkClient::WaitForIdle();
      std::vector<Seen> expected{{"Hello", row.server, kind == 8 && row.takesConnectionType ? 1 : 0}};
      if (row.connects) expected.push_back({"Connect", "", -1});
      EXPECT_EQ(TheRecorder()->Take(), expected);
    }
  }
}

TEST_F(ConnectionType, RemoteAssetFollowsTheHostKindToo) {
  const auto path = WriteProject("asset.vtp", "Vitrel");
  const auto request =
      veyra::UbiqaAssetRequestInfo::Make(kFirstID, nuvcore::utility::ToStdString(std::u16string_view(path)));
  for (const std::int32_t kind : {5, 8}) {
    SCOPED_TRACE(kind);
    Tov::SetApplicationType(kind);
    TheRecorder()->Take();
    {
      Zyl::InterfaceRef<VeyraMediaInfo> info;
      ASSERT_EQ(VeyraMediaInfo::Create(info, request), Zyl::kResult_Success);
    }
    veyra::LinkClient::WaitForIdle();
    EXPECT_EQ(TheRecorder()->Take(),
              (std::vector<Seen>{{"Hello", "Vitrel", kind == 8 ? 1 : 0}, {"Connect", "", -1}}));
  }
}

}  // namespace
