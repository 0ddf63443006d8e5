// A host against a render server that misbehaves on purpose (a rogue server written
// with the documented frames, tests/support/RoguePeer.h): half a hello answer, a hello
// of another protocol version, a frame that stops halfway, a reply that would cost far
// more to read than its size. The host's calls fail with a status and a trace line
// within the link's limits (set small here through VEYRA_LINK_TIME_LIMIT_MS), never
// wait for ever, and other servers are reached meanwhile.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <sys/mman.h>
#include <unistd.h>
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

// A server that cannot take the connection answers with its reason and closes at once,
// which on a loaded machine may be before the host's hello has gone out (the host's
// send then fails): the host tells that reason in either order, not a failed send.
TEST_F(RogueServerTest, ARefusalIsToldAlsoWhenItCameBeforeTheHelloWentOut) {
  const RogueServer server(UniqueSocketPath("refuse"), [](RawSocket& client) {
    client.Write(FrameBytes(MessageText(0, "LinkHello",
                                        {{"version", 3},
                                         {"status", static_cast<int>(veyra::kConnectionStatus_OutOfResources)},
                                         {"message", "no thread for another connection"}})));
    ::shutdown(client.Descriptor(), SHUT_RDWR);
  });
  const LinkSetting link("socket:" + server.Path());
  TraceLines trace;
  EXPECT_EQ(CreateStatus(), veyra::kConnectionStatus_TransportFailed);
  EXPECT_TRUE(trace.Has("refused the connection: no thread for another connection")) << trace.Text();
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

// A memfd as a server would lend it: sealed against shrinking and growing, of `bytes`
// (sparse: it costs no memory until touched).
int SealedMemfd(const char* name, std::size_t bytes) {
  const int descriptor = ::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (descriptor < 0) return -1;
  if (::ftruncate(descriptor, static_cast<off_t>(bytes)) != 0 ||
      ::fcntl(descriptor, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW) != 0) {
    ::close(descriptor);
    return -1;
  }
  return descriptor;
}

// Mappings of this process whose name holds `name`.
std::size_t MappingsNamed(const std::string& name) {
  std::ifstream maps("/proc/self/maps");
  std::size_t count = 0;
  for (std::string line; std::getline(maps, line);) count += line.find(name) != std::string::npos ? 1 : 0;
  return count;
}

// Blocks in answers to calls never made, and in the answer to a call that lends none,
// are not mapped: the client gives each back unmapped at once, and its call goes on.
constexpr std::size_t kRogueBlockBytes = std::size_t(64) << 20;

TEST_F(RogueServerTest, BlocksNobodyAskedForAreGivenBackUnmapped) {
  constexpr int kUnasked = 40;
  auto returned = std::make_shared<std::atomic<int>>(0);
  const RogueServer server(UniqueSocketPath("unasked"), [returned](RawSocket& client) {
    if (!RogueServer::ReadHello(client)) return;
    client.Write(RogueServer::HelloAnswer());
    const auto call = RogueServer::NextCall(client);
    if (!call) return;
    const auto block = [](std::uint64_t id) {
      return roguepeer::Json{{"id", id}, {"size", 0}, {"capacity", kRogueBlockBytes}, {"fd", 0}};
    };
    const auto lend = [&](std::uint64_t callID, std::uint64_t blockID, roguepeer::Json body) {
      const int descriptor = SealedMemfd("rogue-block", kRogueBlockBytes);
      body["status"] = 0;
      body["block"] = block(blockID);
      client.WriteWithDescriptors(FrameBytes(MessageText(callID, "Reply", body, 1), call->channel, 1), {descriptor});
      ::close(descriptor);
    };
    for (int i = 0; i < kUnasked; ++i) lend(1000 + i, 1 + i, roguepeer::Json::object());
    // The Hello answered with its server's handle, and a block it does not lend.
    lend(call->Id(), 500, {{"handle", 1}});
    roguepeer::Frame frame;
    while (client.Read(frame, roguepeer::Clock::now() + 10s) == roguepeer::ReadResult::kFrame)
      if (frame.Op() == "ReturnBlock" && frame.Body().value("unmapped", false)) ++*returned;
  });
  const LinkSetting link("socket:" + server.Path());
  const EnvironmentSetting longer("VEYRA_LINK_TIME_LIMIT_MS", "10000");
  const auto created = CreateServer<veyra::SplicaServer>();
  EXPECT_TRUE(created) << "the call whose answer carried a block it does not lend failed";
  EXPECT_TRUE(testwait::Until([&] { return returned->load() == kUnasked + 1; }, "every unasked block given back unmapped"));
  EXPECT_EQ(MappingsNamed("rogue-block"), 0u) << "blocks nobody asked for were mapped";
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
