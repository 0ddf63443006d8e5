// A render server shared by several hosts, against a client that misbehaves on purpose
// (a rogue client written with the documented frames, tests/support/RoguePeer.h): one
// that stalls in its hello or inside a frame, sends texts that would cost far more to
// read than their size, or comes when the server has no thread or descriptor for it.
// Each case shows the rogue cut off within its limit, with a trace line saying why, and
// a well-behaved host beside it served meanwhile; memory and descriptors stay bounded.
// The server runs in this process with small limits, so that each case takes a fraction
// of a second.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "DescriptorLimit.h"
#include "LinkTestSupport.h"
#include "ProcessResources.h"
#include "RoguePeer.h"
#include "ScratchFolder.h"
#include "ServerProcess.h"
#include "SocketTestSupport.h"
#include "renderserver/SocketServer.h"

namespace {

using namespace linktest;
using namespace std::chrono_literals;
using roguepeer::FrameBytes;
using roguepeer::Header;
using roguepeer::HeaderBytes;
using roguepeer::Json;
using roguepeer::MessageText;
using roguepeer::RogueClient;

constexpr auto kHelloTime = 300ms;
constexpr auto kFrameTime = 300ms;
constexpr auto kUnreadTime = 500ms;

class RogueClientTest : public LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    StartServer(nullptr);
  }
  void TearDown() override {
    veyra::LinkClient::Shutdown();
    server.reset();
    LinkTest::TearDown();
  }

  // A server at a path of its own with the test's small limits, changed by `adjust`,
  // over an engine of `engineLimits`.
  void StartServer(const std::function<void(veyra::renderserver::SocketServerOptions&)>& adjust,
                   veyra::renderserver::ConnectionLimits engineLimits = {}) {
    server.reset();
    path = UniqueSocketPath("rogue");
    veyra::renderserver::SocketServerOptions options(path);
    options.helloTime = kHelloTime;
    options.socket.frameTime = kFrameTime;
    options.unreadReplyBytes = std::size_t(64) << 10;
    options.unreadReplyTime = kUnreadTime;
    if (adjust) adjust(options);
    server = std::make_unique<veyra::renderserver::SocketServer>(veyra::renderserver::CreateEngine(engineLimits), options);
    server->Start();
  }

  // Opens the sequence of `project` on channel 1 by hand; answers the source's handle.
  std::uint64_t OpenSourceByHand(RogueClient& rogue, const std::string& project) {
    EXPECT_EQ(rogue.Greet(), 0);
    rogue.OpenChannel(1);
    rogue.Call(1, 1, "Hello", {{"application", "Splica"}, {"connectionType", 0}, {"version", 3}});
    const auto server = rogue.AnswerTo(1, 1);
    if (!server) return 0;
    rogue.Call(1, 2, "Connect", {{"handle", server->Body().value("handle", 0)}, {"connectionType", -1}});
    const auto session = rogue.AnswerTo(1, 2);
    if (!session) return 0;
    rogue.Call(1, 3, "OpenProject", {{"handle", session->Body().value("handle", 0)}, {"path", project}});
    const auto opened = rogue.AnswerTo(1, 3);
    if (!opened) return 0;
    rogue.Call(1, 4, "GetSource", {{"handle", opened->Body().value("handle", 0)}, {"id", kSequenceID}});
    const auto source = rogue.AnswerTo(1, 4);
    return source ? source->Body().value("handle", std::uint64_t(0)) : 0;
  }
  // A video renderer of `width` x `height` BGRA frames for the source, made by hand.
  static std::uint64_t RendererByHand(RogueClient& rogue, std::uint64_t source, int width, int height) {
    const Json options = {{"appSpecific", ""}, {"fieldType", 0}, {"height", height}, {"width", width}, {"quality", 3},
                          {"pixelFormats", Json::array({{{"fourcc", 1111970369}, {"properties", 245760}}})}, {"usePreviewFiles", false}};
    rogue.Call(1, 5, "GetVideoRenderer", {{"handle", source}, {"options", options}});
    const auto renderer = rogue.AnswerTo(1, 5);
    return renderer ? renderer->Body().value("handle", std::uint64_t(0)) : 0;
  }
  // Asks for frame `index` of a 24 fps clip (call number `call`), reading nothing.
  static bool AskForFrame(RogueClient& rogue, std::uint64_t renderer, std::uint64_t call, int index) {
    return rogue.Call(1, call, "RenderVideo",
                      {{"handle", renderer}, {"requestID", "1b2c3d4e-5f60-4718-8293-a4b5c6d7e8f9"}, {"time", {{"n", index}, {"d", 24}}}});
  }
  // Asks for the source's XMP packet `count` times (calls numbered from `first`),
  // reading nothing; answers how many calls the server took before it cut the client off.
  static int AskForXmp(RogueClient& rogue, std::uint64_t source, int count, std::uint64_t first = 10) {
    const Json zero = {{"n", 0}, {"d", 1}};
    const Json second = {{"n", 1}, {"d", 1}};
    for (int i = 0; i < count; ++i)
      if (!rogue.Call(1, first + i, "RenderXMP", {{"handle", source}, {"start", zero}, {"length", second}})) return i;
    return count;
  }
  // A project whose XMP packet is `bytes` long: its replies fill a socket soon.
  std::string ProjectOfLargeXmp(std::size_t bytes) {
    return folder.Write("xmp.splx", SplicaProject("\"xmp\": \"" + std::string(bytes, 'x') + "\""));
  }

  // A well-behaved host on the same server opens a clip and gets a frame of it.
  void ExpectHostServed() {
    const LinkSetting link("socket:" + path);
    const auto opened = OpenSequence(folder.Write("host.splx", SplicaProject()));
    ASSERT_TRUE(opened.source) << "the well-behaved host could not open its clip";
    Probe<veyra::ConnectionStatus, boost::shared_ptr<veyra::VideoRenderer>> renderer;
    opened.source->GetVideoRenderer(renderer.Callback(), veyra::VideoRenderOptions());
    const auto [status, made] = renderer.Wait();
    ASSERT_EQ(status, 0);
    auto frame = std::make_shared<Probe<nuvcore::utility::Guid, boost::shared_ptr<xlane::BinaryReference>, std::int32_t>>();
    made->RenderVideo(KeepingCallback(frame), nuvcore::utility::Guid::CreateUnique(), nuvmediatypes::RatioTime(1));
    EXPECT_EQ(std::get<2>(frame->Wait()), 0) << "the well-behaved host got no frame";
  }

  TempFolder folder;
  std::string path;
  std::unique_ptr<veyra::renderserver::SocketServer> server;
};

std::string HelloFrame() { return FrameBytes(MessageText(0, "LinkHello", {{"version", 3}})); }

Header Announcing(std::uint32_t textBytes, std::uint64_t channel = 0) {
  Header header;
  header.textBytes = textBytes;
  header.channel = channel;
  return header;
}

// A client that stops inside its hello, or inside a frame after it, holds the server's
// thread and memory only for the limit: the whole hello, and each frame from its first
// byte, must come in time.
TEST_F(RogueClientTest, AClientThatStallsInAFrameIsCutOffAtItsLimit) {
  const std::string hello = HelloFrame();
  const struct {
    const char* name;
    bool greeted;       // the hello went whole before the stall
    std::string bytes;  // what the client sends, and then nothing
    const char* trace;
  } cases[] = {
      {"nothing at all", false, "", "sent no whole hello within 0.3 s"},
      {"one byte of the hello", false, hello.substr(0, 1), "sent no whole hello within 0.3 s"},
      {"the hello's header and half its text", false, hello.substr(0, hello.size() - 5), "sent no whole hello within 0.3 s"},
      {"a header announcing the largest frame", false, HeaderBytes(Announcing(veyra::wire::kMaxClientFrameTextBytes)),
       "sent no whole hello within 0.3 s"},
      {"a frame's first byte", true, "V", "did not arrive whole within 300 ms of its first byte"},
      {"a header announcing the largest frame and a few bytes", true,
       HeaderBytes(Announcing(veyra::wire::kMaxClientFrameTextBytes, 1)) + "{\"id\":", "did not arrive whole within 300 ms"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TraceLines trace({"VeyraRenderServer"});
    RogueClient rogue(path);
    if (c.greeted) {
      ASSERT_EQ(rogue.Greet(), 0);
    }
    ASSERT_TRUE(rogue.Write(c.bytes));
    const auto stalled = std::chrono::steady_clock::now();
    ExpectHostServed();
    EXPECT_TRUE(rogue.ClosedByPeer(5s)) << "the stalled client was not cut off";
    EXPECT_GE(std::chrono::steady_clock::now() - stalled, kFrameTime - 50ms) << "cut off before its limit";
    EXPECT_TRUE(trace.Has(c.trace)) << trace.Text();
  }
}

// Headers that announce the largest frame a client may send, and then send little,
// cost the server what came, not what was announced.
TEST_F(RogueClientTest, AnnouncedFramesCostOnlyTheBytesThatCame) {
  constexpr int kClients = 24;
  const std::size_t heapBefore = processresources::HeapBytesInUse();
  std::vector<std::unique_ptr<RogueClient>> rogues;
  for (int i = 0; i < kClients; ++i) {
    rogues.push_back(std::make_unique<RogueClient>(path));
    ASSERT_EQ(rogues.back()->Greet(), 0);
    ASSERT_TRUE(rogues.back()->OpenChannel(1));
    ASSERT_TRUE(rogues.back()->Write(HeaderBytes(Announcing(veyra::wire::kMaxClientFrameTextBytes, 1)) + std::string(100, ' ')));
  }
  ExpectHostServed();
  // Every rogue's frame has begun: what each costs is its buffer's first step, far
  // below the 1 MiB each announced.
  const std::size_t grown = processresources::HeapBytesInUse() - std::min(heapBefore, processresources::HeapBytesInUse());
  EXPECT_LT(grown, std::size_t(kClients) * veyra::wire::kMaxClientFrameTextBytes / 4)
      << grown << " bytes for " << kClients << " frames that sent 100 bytes each";
  for (auto& rogue : rogues) EXPECT_TRUE(rogue->ClosedByPeer(5s));
}

// A text small in bytes but costly to read (nested deep, an array too long, too many
// values for its size) breaks the protocol: it ends that client's connection only,
// with the reason. (WireTest shows what reading costs at the limits.)
TEST_F(RogueClientTest, TextsThatWouldCostFarMoreThanTheirSizeEndOnlyThatConnection) {
  const auto call = [](const std::string& value) {
    return R"({"id":1,"op":"Hello","fds":0,"body":{"application":"Splica","connectionType":0,"version":2,"x":)" + value + "}}";
  };
  const auto repeated = [](const std::string& item, std::size_t count) {
    std::string text = "[";
    for (std::size_t i = 0; i < count; ++i) text += (i ? "," : "") + item;
    return text + "]";
  };
  const struct {
    const char* name;
    std::string text;
    const char* trace;
  } cases[] = {
      {"values nested 100 deep", call(std::string(100, '[') + std::string(100, ']')), "JSON nested too deeply"},
      {"200,000 values in 400 kB", call(repeated("1", 200000)), "values"},
      {"150,000 empty arrays in 450 kB", call(repeated("[]", 150000)), "values"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_LE(c.text.size(), veyra::wire::kMaxClientFrameTextBytes);
    TraceLines trace({"VeyraRenderServer"});
    RogueClient rogue(path);
    ASSERT_EQ(rogue.Greet(), 0);
    ASSERT_TRUE(rogue.OpenChannel(1));
    ASSERT_TRUE(rogue.Write(FrameBytes(c.text, 1)));
    EXPECT_TRUE(rogue.ClosedByPeer(5s)) << "the server read it as a message";
    EXPECT_TRUE(trace.Has(c.trace)) << trace.Text();
    ExpectHostServed();
  }
}

// A client that asks and never reads holds no thread of the server: the replies its
// socket does not take wait in its queue, the server's workers go on serving the other
// hosts, and the client is cut off once its replies pile up or stop moving.
TEST_F(RogueClientTest, AClientThatReadsNothingHoldsNoWorkerAndIsCutOff) {
  // Each row meets one bound only: the other is out of its reach.
  const struct {
    const char* name;
    std::size_t waitingBytes;  // the bound of what may wait
    std::chrono::milliseconds unreadTime;
    int calls;
    const char* trace;
  } cases[] = {
      {"replies piling up", std::size_t(16) << 10, 20s, 200, "the client does not read its replies"},
      {"replies that stop moving", std::size_t(16) << 20, kUnreadTime, 8, "the client has not read its replies for 500 ms"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartServer([&c](veyra::renderserver::SocketServerOptions& options) {
      options.unreadReplyBytes = c.waitingBytes;
      options.unreadReplyTime = c.unreadTime;
    });
    const std::string project = ProjectOfLargeXmp(100000);
    TraceLines trace({"VeyraRenderServer"});
    RogueClient rogue(path);
    const std::uint64_t source = OpenSourceByHand(rogue, project);
    ASSERT_NE(source, 0u);
    AskForXmp(rogue, source, c.calls);
    const auto asked = std::chrono::steady_clock::now();
    ExpectHostServed();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 8s) << "the host waited for the client that reads nothing";
    EXPECT_TRUE(testwait::Until([&] { return rogue.PeerHungUp(); }, "the client that reads nothing to be cut off"));
    EXPECT_TRUE(trace.Has(c.trace)) << trace.Text();
  }
}

// A host that asks for much and reads slowly meets the bound as a result code: the
// replies beyond it answer kConnectionStatus_OutOfResources with the reason, the others
// come whole, and the connection goes on.
TEST_F(RogueClientTest, AHeavyHostThatReadsLateGetsOutOfResourcesAndGoesOn) {
  StartServer([](veyra::renderserver::SocketServerOptions& options) { options.unreadReplyTime = 10s; });
  const std::string project = ProjectOfLargeXmp(100000);
  TraceLines trace({"VeyraRenderServer"});
  RogueClient rogue(path);
  const std::uint64_t source = OpenSourceByHand(rogue, project);
  ASSERT_NE(source, 0u);
  constexpr int kCalls = 40;
  ASSERT_EQ(AskForXmp(rogue, source, kCalls), kCalls);
  ASSERT_TRUE(testwait::Until([&] { return trace.Has("has no room for its reply now"); }, "a reply beyond the bound"));
  int whole = 0;
  int refused = 0;
  for (const auto& [call, answer] : rogue.AnswersTo(1, 10, kCalls)) {
    SCOPED_TRACE(call);
    const auto status = answer.Body().value("status", 1);
    if (status == 0) {
      EXPECT_EQ(answer.Body().value("value", std::string()).size(), 100000u);
      ++whole;
    } else {
      EXPECT_EQ(status, veyra::kConnectionStatus_OutOfResources);
      EXPECT_NE(answer.Body().value("message", std::string()).find("bytes of replies still to read"), std::string::npos);
      ++refused;
    }
  }
  EXPECT_GT(whole, 0);
  EXPECT_GT(refused, 0);
  // The connection goes on: the next call is answered whole.
  ASSERT_EQ(AskForXmp(rogue, source, 1, 100), 1);
  const auto again = rogue.AnswerTo(1, 100);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->Body().value("status", 1), 0);
}

// A client that keeps more calls in flight than a connection may gets the calls beyond
// answered kConnectionStatus_OutOfResources at once, with the reason; the calls within
// the bound are answered as ever, and the next host is served meanwhile.
TEST_F(RogueClientTest, CallsBeyondAConnectionsBoundAreAnsweredOutOfResources) {
  veyra::renderserver::ConnectionLimits limits;
  limits.callsInFlight = 4;
  StartServer(nullptr, limits);
  // Each XMP packet is answered half a second late: the calls stay in flight meanwhile.
  const std::string project = folder.Write("slow.splx", SplicaProject({}, R"("faults": {"RenderXMP": {"delayMs": 500}})"));
  TraceLines trace({"VeyraRenderServer"});
  RogueClient rogue(path);
  const std::uint64_t source = OpenSourceByHand(rogue, project);
  ASSERT_NE(source, 0u);
  constexpr int kCalls = 10;
  ASSERT_EQ(AskForXmp(rogue, source, kCalls), kCalls);
  ExpectHostServed();
  int refused = 0;
  int answered = 0;
  for (const auto& [call, answer] : rogue.AnswersTo(1, 10, kCalls)) {
    if (answer.Body().value("status", 1) == 0) {
      ++answered;
      continue;
    }
    EXPECT_EQ(answer.Body().value("status", 0), veyra::kConnectionStatus_OutOfResources) << call;
    EXPECT_NE(answer.Body().value("message", std::string()).find("4 calls in flight"), std::string::npos) << answer.message.dump();
    ++refused;
  }
  EXPECT_EQ(answered, 4);
  EXPECT_EQ(refused, kCalls - 4);
  EXPECT_TRUE(trace.Has("calls in flight, as many as it may")) << trace.Text();
  // Answered calls leave the count: the next ones are taken again.
  ASSERT_EQ(AskForXmp(rogue, source, 1, 100), 1);
  const auto again = rogue.AnswerTo(1, 100);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->Body().value("status", 1), 0);
}

// A client that never gives its blocks back gets OutOfResources once the connection
// holds as many as it may, and frames again as soon as it returns one; its blocks, and
// those of the renders it left queued as it went, go with its connection.
TEST_F(RogueClientTest, BlocksAClientKeepsAreBoundedAndGoWithItsConnection) {
  veyra::renderserver::ConnectionLimits limits;
  limits.lentBlocks = 4;
  StartServer(nullptr, limits);
  const std::size_t mappedBefore = processresources::LinkBlockBytes({0});
  {
    TraceLines trace({"VeyraRenderServer"});
    RogueClient rogue(path);
    const std::uint64_t source = OpenSourceByHand(rogue, folder.Write("hd.splx", SplicaProject()));
    const std::uint64_t renderer = RendererByHand(rogue, source, 640, 360);
    ASSERT_NE(renderer, 0u);
    std::vector<std::uint64_t> blocks;
    for (int frame = 0; frame < 6; ++frame) {
      ASSERT_TRUE(AskForFrame(rogue, renderer, 10 + frame, frame));
      const auto answer = rogue.AnswerTo(1, 10 + frame);
      ASSERT_TRUE(answer);
      if (frame < 4) {
        EXPECT_EQ(answer->Body().value("status", 1), 0) << "frame " << frame;
        blocks.push_back(answer->Body().at("block").value("id", std::uint64_t(0)));
        continue;
      }
      EXPECT_EQ(answer->Body().value("status", 0), veyra::kConnectionStatus_OutOfResources) << "frame " << frame;
      EXPECT_NE(answer->Body().value("message", std::string()).find("the client holds 4 blocks it has not given back"),
                std::string::npos)
          << answer->message.dump();
    }
    EXPECT_TRUE(trace.Has("it has not given back (at most 4)")) << trace.Text();
    ExpectHostServed();
    // A block given back (on the socket's own channel: blocks are named per socket)
    // makes room for the next frame.
    ASSERT_TRUE(rogue.Call(0, 0, "ReturnBlock", {{"block", blocks.front()}, {"unmapped", true}}));
    ASSERT_TRUE(AskForFrame(rogue, renderer, 20, 7));
    const auto again = rogue.AnswerTo(1, 20);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Body().value("status", 1), 0);
    // Renders left queued as the client goes.
    for (int frame = 0; frame < 40; ++frame) AskForFrame(rogue, renderer, 30 + frame, frame);
  }
  EXPECT_TRUE(testwait::Until([&] { return processresources::LinkBlockBytes({0}) <= mappedBefore + (std::size_t(1) << 20) * 4; },
                              "the blocks of the connection that went to be let go"))
      << processresources::LinkBlockBytes({0}) << " bytes of blocks mapped";
}

// A connection whose thread cannot be started (the system's thread limit, or no memory
// for its stack) is refused with a hello answer that says so; the server goes on, and
// serves the next connection as soon as a thread can be had.
TEST_F(RogueClientTest, AConnectionWithoutAThreadIsRefusedAndTheServerGoesOn) {
  auto failing = std::make_shared<std::atomic<int>>(1);
  StartServer([failing](veyra::renderserver::SocketServerOptions& options) {
    options.startThread = [failing](std::function<void()> run) {
      if (failing->fetch_sub(1) > 0) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      return std::thread(std::move(run));
    };
  });
  TraceLines trace({"VeyraRenderServer"});
  RogueClient refused(path);
  // The refusal may come (and the connection close) before the hello has gone out.
  refused.SendHello();
  const auto answer = refused.Expect("the refusal");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->Op(), "LinkHello");
  EXPECT_EQ(answer->Body().value("status", 0), veyra::kConnectionStatus_OutOfResources);
  EXPECT_NE(answer->Body().value("message", std::string()).find("cannot start a thread"), std::string::npos) << answer->message.dump();
  EXPECT_TRUE(refused.ClosedByPeer());
  EXPECT_TRUE(trace.Has("refusing a client: the render server cannot start a thread")) << trace.Text();
  ExpectHostServed();
}

// The server program at its open-file limit: every connection beyond it is refused
// with the reason (not left waiting, not spun on), the connections that ended give
// their descriptors back at once, and the next host is served as soon as there is room.
TEST_F(RogueClientTest, TheServerProgramSurvivesItsOpenFileLimit) {
  if (const char* reason = processresources::DescriptorLimit::Unavailable()) GTEST_SKIP() << reason;
  // In a folder of its own: the server is killed at the end and leaves its socket file.
  const scratch::ScratchFolder socketFolder("nofile");
  const std::string programPath = (socketFolder / "s").string();
  serverprocess::ServerProcess program(programPath);
  ASSERT_TRUE(program.Ready());
  // Room for four connections beyond what the idle server holds: the limit bounds
  // descriptor numbers, so it goes above the fourth free number.
  const std::string descriptors = "/proc/" + std::to_string(program.Pid()) + "/fd";
  const auto open = processresources::EntriesOf(descriptors.c_str());
  constexpr rlim_t kRoom = 4;
  rlimit limit{};
  ASSERT_EQ(::prlimit(program.Pid(), RLIMIT_NOFILE, nullptr, &limit), 0);
  limit.rlim_cur = 0;
  for (rlim_t free = 0; free < kRoom; ++limit.rlim_cur)
    if (!std::filesystem::exists(descriptors + "/" + std::to_string(limit.rlim_cur))) ++free;
  ASSERT_EQ(::prlimit(program.Pid(), RLIMIT_NOFILE, &limit, nullptr), 0);

  std::vector<std::unique_ptr<RogueClient>> held;
  for (rlim_t i = 0; i < kRoom; ++i) {
    held.push_back(std::make_unique<RogueClient>(programPath));
    ASSERT_EQ(held.back()->Greet(), 0) << "connection " << i << " within the limit";
  }
  for (int i = 0; i < 3; ++i) {
    RogueClient over(programPath);
    // The refusal may come, and the connection close, before the hello is taken.
    over.SendHello();
    const auto answer = over.Expect("the refusal of a connection over the limit");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->Body().value("status", 0), veyra::kConnectionStatus_OutOfResources);
    EXPECT_NE(answer->Body().value("message", std::string()).find("open-file limit"), std::string::npos) << answer->message.dump();
  }
  // At the limit with nothing to do, the server sleeps.
  const auto busy = [&] {
    std::ifstream stat("/proc/" + std::to_string(program.Pid()) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
      if (i == 14 || i == 15) ticks += std::stol(field);
    return ticks;
  };
  const long before = busy();
  std::this_thread::sleep_for(500ms);
  EXPECT_LT(busy() - before, ::sysconf(_SC_CLK_TCK) / 5) << "the server spun at its limit";
  // Connections that end make room at once.
  held.clear();
  EXPECT_TRUE(testwait::Until(
      [&] { return processresources::EntriesOf(descriptors.c_str()) <= open; },
      "the server to close the ended connections"));
  path = programPath;
  ExpectHostServed();
}

}  // namespace
