// A host against a render server that misbehaves on purpose (a rogue server written
// with the documented frames, tests/support/RoguePeer.h): half a hello answer, a hello
// of another protocol version, a frame that stops halfway, a reply that would cost far
// more to read than its size. The host's calls fail with a status and a trace line
// within the link's limits (set small here through VEYRA_LINK_TIME_LIMIT_MS), never
// wait for ever, and other servers are reached meanwhile.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "LinkTestSupport.h"
#include "ProcessResources.h"
#include "RoguePeer.h"
#include "SocketTestSupport.h"
#include "renderserver/SocketServer.h"

namespace {

using namespace linktest;
using namespace std::chrono_literals;
using roguepeer::FrameBytes;
using roguepeer::Header;
using roguepeer::HeaderBytes;
using roguepeer::MessageText;
using roguepeer::RawSocket;
using roguepeer::RogueServer;

constexpr auto kLimit = 300ms;

class RogueServerTest : public LinkTest {
 protected:
  void TearDown() override {
    veyra::LinkClient::Shutdown();
    LinkTest::TearDown();
  }
  const EnvironmentSetting limits{"VEYRA_LINK_TIME_LIMIT_MS", std::to_string(kLimit.count())};
};

Header Announcing(std::uint32_t textBytes, std::uint64_t channel = 0) {
  Header header;
  header.textBytes = textBytes;
  header.channel = channel;
  return header;
}

// A server that answers the hello with `answer` and then holds the connection, silent.
RogueServer::Script Greeting(std::string answer) {
  return [answer = std::move(answer)](RawSocket& client) {
    if (!RogueServer::ReadHello(client)) return;
    client.Write(answer);
    RogueServer::DrainUntilClosed(client);
  };
}

// A server that greets and answers the first call with `answer`, then holds on.
RogueServer::Script Answering(std::string answer) {
  return [answer = std::move(answer)](RawSocket& client) {
    if (!RogueServer::ReadHello(client)) return;
    client.Write(RogueServer::HelloAnswer());
    const auto call = RogueServer::NextCall(client);
    if (!call) return;
    client.Write(answer);
    RogueServer::DrainUntilClosed(client);
  };
}

TEST_F(RogueServerTest, AHelloAnswerThatStallsOrSpeaksAnotherVersionFailsTheCreation) {
  const std::string answer = RogueServer::HelloAnswer();
  const struct {
    const char* name;
    std::string answer;
    const char* trace;
  } cases[] = {
      {"no answer at all", "", "did not answer the link hello within 300 ms"},
      {"half a hello answer", answer.substr(0, answer.size() / 2), "did not answer the link hello within 300 ms"},
      {"a header announcing the largest frame", HeaderBytes(Announcing(veyra::wire::kMaxFrameTextBytes)),
       "did not answer the link hello within 300 ms"},
      {"an answer of another protocol version", RogueServer::HelloAnswer(99), "speaks link protocol version 99, this client 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RogueServer server(UniqueSocketPath("hello"), Greeting(c.answer));
    const LinkSetting link("socket:" + server.Path());
    TraceLines trace;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(CreateStatus(), veyra::kConnectionStatus_TransportFailed);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_TRUE(trace.Has(c.trace)) << trace.Text();
  }
}

// A reply that stops halfway, or would cost far more to read than its size, ends the
// socket: the waiting call fails at once with the reason, not after a full read.
TEST_F(RogueServerTest, AReplyThatStallsOrCostsTooMuchFailsTheWaitingCall) {
  std::string dense = R"({"id":1,"op":"Reply","fds":0,"body":{"status":0,"handle":1,"x":[)";
  for (int i = 0; i < 200000; ++i) dense += i ? ",1" : "1";
  dense += "]}}";
  const struct {
    const char* name;
    std::string answer;
    const char* trace;
  } cases[] = {
      {"a frame that stops halfway", HeaderBytes(Announcing(veyra::wire::kMaxFrameTextBytes, 1)) + "{\"id\":1,",
       "did not arrive whole within 300 ms of its first byte"},
      {"a reply of more values than its bytes allow", FrameBytes(dense, 1), "values"},
      {"a reply nested too deep", FrameBytes(MessageText(1, "Reply", {{"status", 0}, {"x", roguepeer::Json::parse(std::string(80, '[') + std::string(80, ']'))}}), 1),
       "nested too deeply"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RogueServer server(UniqueSocketPath("reply"), Answering(c.answer));
    const LinkSetting link("socket:" + server.Path());
    TraceLines trace;
    EXPECT_EQ(CreateStatus(), veyra::kConnectionStatus_ServerLost);
    EXPECT_TRUE(trace.Has(c.trace)) << trace.Text();
  }
}

// A frame announced at the largest size costs the host what came of it, not what was
// announced.
TEST_F(RogueServerTest, AnAnnouncedFrameCostsOnlyTheBytesThatCame) {
  std::promise<void> sent;
  auto sentFuture = sent.get_future();
  std::promise<void> measured;
  auto measuredFuture = measured.get_future().share();
  const RogueServer server(UniqueSocketPath("announce"), [&sent, measuredFuture](RawSocket& client) {
    if (!RogueServer::ReadHello(client)) return;
    client.Write(RogueServer::HelloAnswer());
    if (!RogueServer::NextCall(client)) return;
    client.Write(HeaderBytes(Announcing(veyra::wire::kMaxFrameTextBytes, 1)) + std::string(std::size_t(1) << 20, ' '));
    sent.set_value();
    measuredFuture.wait_for(10s);
  });
  const LinkSetting link("socket:" + server.Path());
  const EnvironmentSetting longer("VEYRA_LINK_TIME_LIMIT_MS", "10000");
  const std::size_t before = processresources::HeapBytesInUse();
  Probe<veyra::ConnectionStatus, boost::shared_ptr<veyra::SplicaServer>> probe;
  veyra::SplicaServer::CreateVeyraServer(probe.Callback(), 0);
  // Sent means taken: the host has read the header and most of the megabyte.
  ASSERT_EQ(sentFuture.wait_for(10s), std::future_status::ready);
  const std::size_t grown = processresources::HeapBytesInUse() - std::min(before, processresources::HeapBytesInUse());
  measured.set_value();
  EXPECT_LT(grown, std::size_t(16) << 20) << grown << " bytes for a frame of which 1 MiB came";
  const auto answer = probe.WaitAtMost(20s);
  ASSERT_TRUE(answer);
  EXPECT_EQ(std::get<0>(*answer), veyra::kConnectionStatus_ServerLost);
}

// A server that never finishes its hello holds up the openings of its own clients
// only: another server is reached meanwhile.
TEST_F(RogueServerTest, AStalledServerDoesNotHoldUpOpeningsOfOtherServers) {
  const EnvironmentSetting longer("VEYRA_LINK_TIME_LIMIT_MS", "10000");
  std::promise<void> greeted;
  auto greetedFuture = greeted.get_future();
  RogueServer stalled(UniqueSocketPath("stalled"), [&greeted](RawSocket& client) {
    if (!RogueServer::ReadHello(client)) return;
    greeted.set_value();
    RogueServer::DrainUntilClosed(client);
  });
  const std::string goodPath = UniqueSocketPath("good");
  veyra::renderserver::SocketServer good(veyra::renderserver::CreateEngine(), {goodPath, {}});
  good.Start();

  std::optional<LinkSetting> link;
  link.emplace("socket:" + stalled.Path());
  auto waiting = std::make_shared<Probe<veyra::ConnectionStatus, boost::shared_ptr<veyra::SplicaServer>>>();
  std::jthread opening([waiting] { veyra::SplicaServer::CreateVeyraServer(KeepingCallback(waiting), 0); });
  ASSERT_EQ(greetedFuture.wait_for(10s), std::future_status::ready);
  link.reset();
  link.emplace("socket:" + goodPath);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(CreateStatus(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s) << "the opening waited for the stalled server's hello";
  EXPECT_EQ(waiting->Count(), 0) << "the stalled server's opening ended early";
  // The stalled server hangs up: its opening fails now rather than at its limit.
  stalled.HangUp();
  opening.join();
  EXPECT_EQ(std::get<0>(waiting->Wait()), veyra::kConnectionStatus_TransportFailed);
}

}  // namespace
