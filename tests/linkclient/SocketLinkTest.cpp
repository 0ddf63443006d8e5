// The socket link: a server process started by the client (spawn) or listening at a
// path (socket:PATH); the greeting and its refusals; broken frames from either side;
// and a server killed at any moment, which fails every waiting call within a second,
// leaves nothing behind and is replaced by the next CreateVeyraServer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "LinkTestSupport.h"
#include "SocketTestSupport.h"
#include "linkwire/FramedSocket.h"
#include "linkwire/Framing.h"
#include "linkwire/Operations.h"
#include "linkwire/SocketPlace.h"
#include "nuvcore/debug/Trace.h"
#include "nuvcore/serialization/Readers.h"
#include "renderserver/SocketServer.h"
#include "xlane/VideoBlockHeader.h"

namespace {

using namespace linktest;
using namespace std::chrono_literals;
using veyra::ConnectionStatus;
namespace ns = nuvcore::serialization;

// What this process has open: each descriptor and what it names.
std::multiset<std::string> OpenDescriptors() {
  std::multiset<std::string> open;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const auto target = std::filesystem::read_symlink(entry.path(), error);
    // The directory listing's own descriptor is gone by now.
    if (!error) open.insert(target.string());
  }
  return open;
}

// Whether `address` lies in a mapping of a link block (a memfd the server filled).
bool InLinkBlockMapping(const void* address) {
  std::ifstream maps("/proc/self/maps");
  const auto where = reinterpret_cast<std::uintptr_t>(address);
  for (std::string line; std::getline(maps, line);) {
    if (line.find("memfd:veyra-link-block") == std::string::npos) continue;
    const auto dash = line.find('-');
    const auto begin = std::stoull(line.substr(0, dash), nullptr, 16);
    const auto end = std::stoull(line.substr(dash + 1, line.find(' ') - dash - 1), nullptr, 16);
    if (where >= begin && where < end) return true;
  }
  return false;
}

// Mappings of link blocks in this process.
std::size_t MappedLinkBlocks() {
  std::ifstream maps("/proc/self/maps");
  std::size_t count = 0;
  for (std::string line; std::getline(maps, line);) count += line.find("memfd:veyra-link-block") != std::string::npos ? 1 : 0;
  return count;
}

std::string Listed(const std::multiset<std::string>& open) {
  std::string text;
  for (const auto& name : open) text += name + "\n";
  return text;
}

// The sockets of this process's spawned servers in the private folder.
std::set<std::string> SpawnedSockets() {
  std::set<std::string> found;
  const std::string prefix = "render-" + std::to_string(::getpid()) + "-";
  for (const auto& entry : std::filesystem::directory_iterator(veyra::wire::PrivateSocketFolder()))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) found.insert(entry.path().string());
  return found;
}

class SocketLinkTest : public LinkTest {
 protected:
  void TearDown() override {
    veyra::LinkClient::Shutdown();
    LinkTest::TearDown();
  }
  // A frame's answer, or a failure noted when none comes in `limit`.
  static std::tuple<nuvcore::utility::Guid, boost::shared_ptr<xlane::BinaryReference>, std::int32_t> Render(
      veyra::VideoRenderer& renderer, nuvmediatypes::RatioTime seconds, std::chrono::seconds limit = 20s) {
    auto probe = std::make_shared<Probe<nuvcore::utility::Guid, boost::shared_ptr<xlane::BinaryReference>, std::int32_t>>();
    renderer.RenderVideo(KeepingCallback(probe), nuvcore::utility::Guid::CreateUnique(), seconds);
    const auto answer = probe->WaitAtMost(limit);
    if (!answer) {
      ADD_FAILURE() << "RenderVideo did not answer in " << limit.count() << " s";
      return {};
    }
    return *answer;
  }
  static boost::shared_ptr<veyra::VideoRenderer> RendererOf(veyra::Source& source) {
    Probe<ConnectionStatus, boost::shared_ptr<veyra::VideoRenderer>> probe;
    source.GetVideoRenderer(probe.Callback(), veyra::VideoRenderOptions());
    const auto answer = probe.WaitAtMost(20s);
    return answer ? std::get<1>(*answer) : nullptr;
  }
  static std::uint32_t FrameIndexOf(const boost::shared_ptr<xlane::BinaryReference>& block) {
    const auto view = xlane::CheckVideoBlock(block->GetData(), block->GetSize());
    if (!view) return 0xFFFFFFFF;
    return view.pixels[0] | (view.pixels[1] << 8) | (view.pixels[2] << 16);
  }

  TempFolder folder;
};

TEST_F(SocketLinkTest, ASpawnedServerServesFramesInItsOwnProcessAndStopsWithTheClient) {
  const LinkSetting link("spawn");
  const auto descriptorsBefore = OpenDescriptors();
  {
    const auto opened = OpenSequence(folder.Write("a.splx", SplicaProject()));
    ASSERT_TRUE(opened.source);
    const pid_t server = veyra::LinkClient::ServerProcessID();
    EXPECT_GT(server, 0);
    EXPECT_NE(server, ::getpid());
    const auto renderer = RendererOf(*opened.source);
    ASSERT_TRUE(renderer);
    std::set<const std::uint8_t*> addresses;
    for (int frame = 0; frame < 5; ++frame) {
      auto [id, block, status] = Render(*renderer, nuvmediatypes::RatioTime(frame, 24));
      ASSERT_EQ(status, 0);
      ASSERT_TRUE(block);
      EXPECT_EQ(FrameIndexOf(block), std::uint32_t(frame));
      // No copy: the host reads the pixels in the shared block the server wrote them
      // into, and blocks are lent again rather than made anew for every frame.
      EXPECT_TRUE(InLinkBlockMapping(block->GetData())) << "frame " << frame << " is not read from a link block";
      addresses.insert(block->GetData());
    }
    EXPECT_LE(addresses.size(), 3u) << "blocks were not reused";
    EXPECT_EQ(SpawnedSockets().size(), 1u);
  }
  const pid_t server = veyra::LinkClient::ServerProcessID();
  veyra::LinkClient::Shutdown();
  veyra::LinkClient::WaitForIdle();
  EXPECT_EQ(veyra::LinkClient::ServerProcessID(), 0);
  EXPECT_NE(::kill(server, 0), 0) << "the server process outlived the client's shutdown";
  EXPECT_TRUE(SpawnedSockets().empty()) << "a socket was left behind";
  EXPECT_EQ(Listed(OpenDescriptors()), Listed(descriptorsBefore)) << "descriptors leaked";
  EXPECT_EQ(MappedLinkBlocks(), 0u) << "block mappings leaked";
}

TEST_F(SocketLinkTest, ASocketPathReachesAServerListeningThere) {
  const std::string path = UniqueSocketPath("path");
  veyra::renderserver::SocketServer server(veyra::renderserver::CreateEngine(), {path, {}});
  server.Start();
  const LinkSetting link("socket:" + path);
  const auto opened = OpenSequence(folder.Write("a.splx", SplicaProject()));
  ASSERT_TRUE(opened.source);
  const auto renderer = RendererOf(*opened.source);
  ASSERT_TRUE(renderer);
  auto [id, block, status] = Render(*renderer, nuvmediatypes::RatioTime(2));
  EXPECT_EQ(status, 0);
  ASSERT_TRUE(block);
  EXPECT_EQ(FrameIndexOf(block), 48u);
  EXPECT_EQ(veyra::LinkClient::ServerProcessID(), 0) << "nothing was spawned";
}

// Sockets to the server in this process.
std::size_t OpenSockets() {
  const auto open = OpenDescriptors();
  return static_cast<std::size_t>(std::count_if(open.begin(), open.end(), [](const std::string& name) { return name.rfind("socket:", 0) == 0; }));
}

// Every client object's connection is a channel of one socket to the server: opening
// many clips adds no socket, each clip's frames and handles stay its own, and once the
// last object goes the next one reaches the same server on a fresh socket.
TEST_F(SocketLinkTest, ClientObjectsShareOneSocketToTheServer) {
  const LinkSetting link("spawn");
  const std::size_t socketsBefore = OpenSockets();
  const std::string path = folder.Write("a.splx", SplicaProject());
  pid_t server = 0;
  {
    std::vector<OpenedSource> clips;
    std::vector<boost::shared_ptr<veyra::VideoRenderer>> renderers;
    for (int clip = 0; clip < 24; ++clip) {
      clips.push_back(OpenSequence(path));
      ASSERT_TRUE(clips.back().source) << "clip " << clip;
      renderers.push_back(RendererOf(*clips.back().source));
      ASSERT_TRUE(renderers.back()) << "clip " << clip;
    }
    server = veyra::LinkClient::ServerProcessID();
    EXPECT_EQ(OpenSockets(), socketsBefore + 1) << "the clips do not share one socket";
    // Every clip renders its own frame; the same handles on each channel name each
    // channel's own objects.
    for (std::size_t clip = 0; clip < renderers.size(); ++clip) {
      SCOPED_TRACE(clip);
      auto [id, block, status] = Render(*renderers[clip], nuvmediatypes::RatioTime(static_cast<long long>(clip), 24));
      ASSERT_EQ(status, 0);
      ASSERT_TRUE(block);
      EXPECT_EQ(FrameIndexOf(block), std::uint32_t(clip));
    }
    // A clip that goes closes its channel only: the others go on.
    clips.erase(clips.begin());
    renderers.erase(renderers.begin());
    auto [id, block, status] = Render(*renderers.back(), nuvmediatypes::RatioTime(5));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(FrameIndexOf(block), 120u);
  }
  veyra::LinkClient::WaitForIdle();
  const auto again = OpenSequence(path);
  ASSERT_TRUE(again.source);
  EXPECT_EQ(veyra::LinkClient::ServerProcessID(), server) << "the server was replaced";
  EXPECT_EQ(OpenSockets(), socketsBefore + 1) << "the ended socket was kept beside the new one";
}

// Blocks are the socket's: a clip's frame takes any idle block of its size that another
// clip of the host had, so clips taking turns need no more blocks than one clip. A frame
// held when its clip goes keeps its block (the host may still show it) until the host
// lets it go; then the block serves the other clips again.
TEST_F(SocketLinkTest, TheClipsOfOneSocketShareItsBlocks) {
  const LinkSetting link("spawn");
  const std::string path = folder.Write("a.splx", SplicaProject());
  std::vector<OpenedSource> clips;
  std::vector<boost::shared_ptr<veyra::VideoRenderer>> renderers;
  for (int clip = 0; clip < 16; ++clip) {
    clips.push_back(OpenSequence(path));
    ASSERT_TRUE(clips.back().source) << "clip " << clip;
    renderers.push_back(RendererOf(*clips.back().source));
    ASSERT_TRUE(renderers.back()) << "clip " << clip;
  }
  std::set<const std::uint8_t*> blocks;
  for (int round = 0; round < 4; ++round)
    for (std::size_t clip = 0; clip < renderers.size(); ++clip) {
      const int frame = round * 16 + static_cast<int>(clip);
      auto [id, block, status] = Render(*renderers[clip], nuvmediatypes::RatioTime(frame, 24));
      ASSERT_EQ(status, 0) << "frame " << frame;
      ASSERT_TRUE(block);
      EXPECT_EQ(FrameIndexOf(block), std::uint32_t(frame));
      blocks.insert(block->GetData());
    }
  EXPECT_LE(blocks.size(), 3u) << "16 clips taking turns used " << blocks.size() << " blocks";

  auto [heldID, held, heldStatus] = Render(*renderers.front(), nuvmediatypes::RatioTime(100, 24));
  ASSERT_EQ(heldStatus, 0);
  ASSERT_TRUE(held);
  const std::uint8_t* heldBlock = held->GetData();
  renderers.erase(renderers.begin());
  clips.erase(clips.begin());
  for (int frame = 200; frame < 208; ++frame) {
    auto [id, block, status] = Render(*renderers.front(), nuvmediatypes::RatioTime(frame, 24));
    ASSERT_EQ(status, 0);
    EXPECT_NE(block->GetData(), heldBlock) << "a block the host holds was lent again";
  }
  EXPECT_EQ(FrameIndexOf(held), 100u) << "the frame of the clip that went was overwritten";
  held.reset();
  bool reused = false;
  for (int frame = 230; frame < 233 && !reused; ++frame) {
    auto [id, block, status] = Render(*renderers.back(), nuvmediatypes::RatioTime(frame, 24));
    ASSERT_EQ(status, 0);
    EXPECT_EQ(FrameIndexOf(block), std::uint32_t(frame));
    reused = block->GetData() == heldBlock;
  }
  EXPECT_TRUE(reused) << "the block let go did not come back to the socket's pool";
}

TEST_F(SocketLinkTest, APeerOfAnotherUserIsRefusedWithTheReason) {
  const std::string path = UniqueSocketPath("uid");
  veyra::renderserver::SocketServer server(veyra::renderserver::CreateEngine(),
                                           {path, [](int) { return std::optional<uid_t>(::geteuid() + 1); }});
  server.Start();
  const LinkSetting link("socket:" + path);
  TraceLines trace;
  EXPECT_EQ(CreateStatus(), veyra::kConnectionStatus_TransportFailed);
  EXPECT_NE(trace.Text().find("runs as user " + std::to_string(::geteuid() + 1)), std::string::npos) << trace.Text();
}

TEST_F(SocketLinkTest, BadSettingsFailWithAClearReason) {
  const std::string longPath = "socket:" + veyra::wire::PrivateSocketFolder() + "/" + std::string(120, 'x') + ".sock";
  const std::string regularFile = folder.Write("not-a-socket", "text");
  // A socket bound and closed without listening, as a server that ended leaves it.
  const std::string deadSocket = UniqueSocketPath("dead");
  {
    const veyra::wire::UniqueFd bound(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, deadSocket.data(), deadSocket.size());
    ASSERT_EQ(::bind(bound.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  }
  const struct {
    const char* name;
    const char* variable;
    std::string value;
    std::string reason;
  } cases[] = {
      {"an unknown transport", "VEYRA_LINK", "carrier-pigeon", "VEYRA_LINK=carrier-pigeon is not a link transport"},
      {"a path too long for a socket", "VEYRA_LINK", longPath, "longer than 107 bytes"},
      {"a regular file", "VEYRA_LINK", "socket:" + regularFile,
       "cannot connect to the render server at " + regularFile + ": it is a file, not a socket"},
      {"a folder", "VEYRA_LINK", "socket:" + std::filesystem::path(regularFile).parent_path().string(), "it is a folder, not a socket"},
      {"a socket nobody listens on", "VEYRA_LINK", "socket:" + deadSocket,
       "cannot connect to the render server at " + deadSocket + ": nothing listens on this socket"},
      {"nobody listening", "VEYRA_LINK", "socket:" + UniqueSocketPath("none"), "cannot connect"},
      {"a missing server program", "VEYRA_RENDER_SERVER", "/nonexistent/veyra-render-server", "cannot be run"},
      {"a server program that is not executable", "VEYRA_RENDER_SERVER", regularFile, "cannot be run"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LinkSetting link(c.variable == std::string("VEYRA_LINK") ? c.value : "spawn");
    if (c.variable != std::string("VEYRA_LINK")) ::setenv(c.variable, c.value.c_str(), 1);
    TraceLines trace;
    EXPECT_EQ(CreateStatus(), veyra::kConnectionStatus_TransportFailed);
    EXPECT_NE(trace.Text().find(c.reason), std::string::npos) << trace.Text();
    ::unsetenv("VEYRA_RENDER_SERVER");
  }
  std::filesystem::remove(deadSocket);
}

TEST_F(SocketLinkTest, TheServerRefusesToListenWhereItMustNot) {
  const std::string regularFile = veyra::wire::PrivateSocketFolder() + "/file-" + std::to_string(::getpid());
  std::ofstream(regularFile) << "keep me";
  const std::string live = UniqueSocketPath("live");
  veyra::renderserver::SocketServer running(veyra::renderserver::CreateEngine(), {live, {}});
  const std::string open = folder.PathOf("open");
  std::filesystem::create_directories(open);
  std::filesystem::permissions(open, std::filesystem::perms::all);
  const struct {
    const char* name;
    std::string path;
    std::string reason;
  } cases[] = {
      {"a regular file", regularFile, "is not a socket"},
      {"a live server's socket", live, "listens there already"},
      {"a folder open to others", open + "/s.sock", "open to other users"},
      {"a path too long", veyra::wire::PrivateSocketFolder() + "/" + std::string(120, 'y'), "longer than 107 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      veyra::renderserver::SocketServer refused(veyra::renderserver::CreateEngine(), {c.path, {}});
      ADD_FAILURE() << "listened at " << c.path;
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
    }
  }
  EXPECT_TRUE(std::filesystem::is_regular_file(regularFile)) << "the file was left alone";
  std::filesystem::remove(regularFile);

  // A socket nobody listens on any more is a dead server's: it is replaced.
  const std::string stale = UniqueSocketPath("stale");
  {
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, stale.data(), stale.size());
    ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(socket);
  }
  ASSERT_TRUE(std::filesystem::exists(stale));
  veyra::renderserver::SocketServer replacing(veyra::renderserver::CreateEngine(), {stale, {}});
  EXPECT_NO_THROW(veyra::wire::ConnectUnixSocket(stale));
}

// A raw client that speaks frames by hand.
class RawClient {
 public:
  explicit RawClient(const std::string& path) : mChannel(veyra::wire::ConnectUnixSocket(path)) {}
  veyra::wire::FramedSocket& Channel() { return mChannel; }
  void Hello(std::int64_t version) {
    const ns::Variant body = ns::MakeObject();
    ns::AddToObject(body, u8"version", ns::MakeInt(version));
    mChannel.Send(veyra::wire::Message{0, std::string(veyra::wire::LinkHello::kName), body, {}});
  }
  void WriteBytes(const void* data, std::size_t size) { ASSERT_EQ(::send(mChannel.Descriptor(), data, size, MSG_NOSIGNAL), ssize_t(size)); }
  // True when the server closed the connection within 5 s (the reads in between are dropped).
  bool ClosedByServer() {
    for (int i = 0; i < 100; ++i) {
      if (!mChannel.WaitReadable(5s)) return false;
      try {
        if (!mChannel.Receive()) return true;
      } catch (const veyra::wire::FramedSocketError&) {
        return true;
      }
    }
    return false;
  }

 private:
  veyra::wire::FramedSocket mChannel;
};

TEST_F(SocketLinkTest, AHelloOfAnotherProtocolVersionIsRefusedAndClosed) {
  const std::string path = UniqueSocketPath("version");
  veyra::renderserver::SocketServer server(veyra::renderserver::CreateEngine(), {path, {}});
  server.Start();
  RawClient client(path);
  client.Hello(veyra::wire::kProtocolVersion + 1);
  ASSERT_TRUE(client.Channel().WaitReadable(5s));
  const auto answer = client.Channel().Receive();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->message.op, veyra::wire::LinkHello::kName);
  EXPECT_EQ(ns::GetIntegerInObject<std::int32_t>(answer->message.body, u8"status", 0), veyra::kConnectionStatus_Unsupported);
  const auto message = nuvcore::utility::ToStdString(ns::GetTextInObject(answer->message.body, u8"message"));
  EXPECT_NE(message.find("version " + std::to_string(veyra::wire::kProtocolVersion + 1)), std::string::npos) << message;
  EXPECT_TRUE(client.ClosedByServer());
}

// A call made by hand on a channel: Hello as Splica.
veyra::wire::Message HelloCall(std::uint64_t callID) {
  const ns::Variant body = ns::MakeObject();
  ns::AddToObject(body, u8"application", ns::MakeText(std::string_view("Splica")));
  ns::AddToObject(body, u8"connectionType", ns::MakeInt(0));
  ns::AddToObject(body, u8"version", ns::MakeInt(veyra::wire::kProtocolVersion));
  return veyra::wire::Message{callID, std::string(veyra::wire::Hello::kName), body, {}};
}

veyra::wire::Message ChannelOp(std::string_view op) { return veyra::wire::Message{0, std::string(op), ns::MakeObject(), {}}; }

// Each channel answers on itself, a closed channel drops what still comes on it, and
// the socket and its other channels go on.
TEST_F(SocketLinkTest, TheServerAnswersEachChannelOnItself) {
  const std::string path = UniqueSocketPath("channels");
  veyra::renderserver::SocketServer server(veyra::renderserver::CreateEngine(), {path, {}});
  server.Start();
  RawClient client(path);
  client.Hello(veyra::wire::kProtocolVersion);
  ASSERT_TRUE(client.Channel().WaitReadable(5s));
  ASSERT_TRUE(client.Channel().Receive());
  auto& channel = client.Channel();
  channel.Send(ChannelOp(veyra::wire::OpenChannel::kName), 7);
  channel.Send(ChannelOp(veyra::wire::OpenChannel::kName), 9);
  channel.Send(HelloCall(1), 9);
  channel.Send(HelloCall(1), 7);
  std::map<std::uint64_t, std::uint64_t> answered;  // channel -> call number
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(channel.WaitReadable(5s)) << "a Hello on a channel was not answered";
    const auto reply = channel.Receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->message.op, veyra::wire::kReplyName);
    EXPECT_EQ(ns::GetIntegerInObject<std::int32_t>(reply->message.body, u8"status", -1), 0);
    answered[reply->channel] = reply->message.callID;
  }
  EXPECT_EQ(answered, (std::map<std::uint64_t, std::uint64_t>{{7, 1}, {9, 1}}));
  channel.Send(ChannelOp(veyra::wire::CloseChannel::kName), 7);
  channel.Send(HelloCall(2), 7);
  channel.Send(HelloCall(3), 9);
  ASSERT_TRUE(channel.WaitReadable(5s)) << "the open channel was not answered";
  const auto reply = channel.Receive();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->channel, 9u) << "a closed channel was answered";
  EXPECT_EQ(reply->message.callID, 3u);
}

// Frames on a channel the client never opened, on the socket's own channel after the
// hello, or an opening out of order break the protocol: the server ends the socket.
TEST_F(SocketLinkTest, AChannelNeverOpenedEndsTheSocket) {
  const std::string path = UniqueSocketPath("badchannel");
  veyra::renderserver::SocketServer server(veyra::renderserver::CreateEngine(), {path, {}});
  server.Start();
  const struct {
    const char* name;
    std::vector<std::pair<std::uint64_t, veyra::wire::Message>> frames;
  } cases[] = {
      {"a call on channel 0", {{0, HelloCall(1)}}},
      {"a call on a channel never opened", {{1, HelloCall(1)}}},
      {"a close of a channel never opened", {{2, ChannelOp(veyra::wire::CloseChannel::kName)}}},
      {"a channel above every open one", {{1, ChannelOp(veyra::wire::OpenChannel::kName)}, {2, HelloCall(1)}}},
      {"a channel opened twice", {{4, ChannelOp(veyra::wire::OpenChannel::kName)}, {4, ChannelOp(veyra::wire::OpenChannel::kName)}}},
      {"a channel opened below an earlier one", {{4, ChannelOp(veyra::wire::OpenChannel::kName)}, {3, ChannelOp(veyra::wire::OpenChannel::kName)}}},
      {"the channel number of the highest bit", {{std::uint64_t(1) << 63, HelloCall(1)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawClient client(path);
    client.Hello(veyra::wire::kProtocolVersion);
    ASSERT_TRUE(client.Channel().WaitReadable(5s));
    ASSERT_TRUE(client.Channel().Receive());
    for (const auto& [channel, message] : c.frames) client.Channel().Send(message, channel);
    EXPECT_TRUE(client.ClosedByServer());
  }
}

TEST_F(SocketLinkTest, BrokenFramesFromAClientCloseItsConnectionAndNothingElse) {
  const std::string path = UniqueSocketPath("frames");
  veyra::renderserver::SocketServer server(veyra::renderserver::CreateEngine(), {path, {}});
  server.Start();
  // A client's frames are held to a smaller limit than a server's.
  veyra::wire::FrameHeader oversized;
  oversized.textBytes = veyra::wire::kMaxClientFrameTextBytes + 1;
  veyra::wire::FrameHeader truncated;
  truncated.textBytes = 1000;
  veyra::wire::FrameHeader tooManyDescriptors;
  tooManyDescriptors.textBytes = 10;
  tooManyDescriptors.descriptorCount = veyra::wire::kMaxFrameDescriptors + 1;
  const std::string garbage = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
  const struct {
    const char* name;
    std::string bytes;
    bool closeAfter;
  } cases[] = {
      {"garbage", garbage, false},
      {"an oversized frame", std::string(reinterpret_cast<const char*>(&oversized), sizeof oversized), false},
      {"a frame cut short", std::string(reinterpret_cast<const char*>(&truncated), sizeof truncated) + "{\"id\":", true},
      {"more descriptors than a frame may carry", std::string(reinterpret_cast<const char*>(&tooManyDescriptors), sizeof tooManyDescriptors) + "0123456789", false},
      {"a frame that is not a message", [] {
         veyra::wire::FrameHeader header;
         header.textBytes = 5;
         return std::string(reinterpret_cast<const char*>(&header), sizeof header) + "nope!";
       }(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawClient client(path);
    client.Hello(veyra::wire::kProtocolVersion);
    ASSERT_TRUE(client.Channel().WaitReadable(5s));
    ASSERT_TRUE(client.Channel().Receive());
    client.WriteBytes(c.bytes.data(), c.bytes.size());
    if (c.closeAfter) ::shutdown(client.Channel().Descriptor(), SHUT_WR);
    EXPECT_TRUE(client.ClosedByServer());
  }
  // The server serves the next client as ever.
  const LinkSetting link("socket:" + path);
  const auto opened = OpenSequence(folder.Write("a.splx", SplicaProject()));
  EXPECT_TRUE(opened.source);
}

// A socket listening at `path`, for the fake servers below.
veyra::wire::UniqueFd ListenAt(const std::string& path) {
  veyra::wire::UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  EXPECT_EQ(::bind(listener.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(::listen(listener.Get(), 4), 0);
  return listener;
}

// A fake server that greets properly and then answers the first call with `bytes`.
class BadServer {
 public:
  BadServer(std::string path, std::string bytes) : mPath(std::move(path)), mBytes(std::move(bytes)) {
    mListener = ListenAt(mPath);
    mThread = std::jthread([this] { Serve(); });
  }
  ~BadServer() {
    ::shutdown(mListener.Get(), SHUT_RDWR);
    mThread = {};
    ::unlink(mPath.c_str());
  }

 private:
  void Serve() {
    veyra::wire::UniqueFd client(::accept4(mListener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!client.IsValid()) return;
    veyra::wire::FramedSocket channel(std::move(client));
    try {
      if (!channel.WaitReadable(5s) || !channel.Receive()) return;
      const ns::Variant body = ns::MakeObject();
      ns::AddToObject(body, u8"version", ns::MakeInt(veyra::wire::kProtocolVersion));
      ns::AddToObject(body, u8"status", ns::MakeInt(0));
      channel.Send(veyra::wire::Message{0, std::string(veyra::wire::LinkHello::kName), body, {}});
      // Messages without an answer (the channel's opening) pass; the first call waits.
      for (;;) {
        if (!channel.WaitReadable(5s)) return;
        const auto received = channel.Receive();
        if (!received) return;
        if (received->message.callID != 0) break;
      }
      ::send(channel.Descriptor(), mBytes.data(), mBytes.size(), MSG_NOSIGNAL);
      channel.Shutdown();
    } catch (const std::exception&) {
      channel.Shutdown();
    }
  }
  std::string mPath;
  std::string mBytes;
  veyra::wire::UniqueFd mListener;
  std::jthread mThread;
};

// A well-formed frame that answers the client's first call, on `channel`.
std::string AnswerFrame(std::uint64_t channel) {
  const ns::Variant body = ns::MakeObject();
  ns::AddToObject(body, u8"status", ns::MakeInt(0));
  ns::AddToObject(body, u8"handle", ns::MakeUInt(1));
  const std::string text = veyra::wire::EncodeMessage(veyra::wire::Message{1, std::string(veyra::wire::kReplyName), body, {}});
  veyra::wire::FrameHeader header;
  header.textBytes = static_cast<std::uint32_t>(text.size());
  header.channel = channel;
  return std::string(reinterpret_cast<const char*>(&header), sizeof header) + text;
}

TEST_F(SocketLinkTest, BrokenFramesFromAServerFailTheWaitingCall) {
  veyra::wire::FrameHeader oversized;
  oversized.textBytes = veyra::wire::kMaxFrameTextBytes + 1;
  veyra::wire::FrameHeader truncated;
  truncated.textBytes = 1000;
  veyra::wire::FrameHeader badVersion;
  badVersion.version = veyra::wire::kFrameVersion + 1;
  badVersion.textBytes = 2;
  const struct {
    const char* name;
    std::string bytes;
    // What the link's trace line says, where the case has its own reason.
    std::string reason;
  } cases[] = {
      {"garbage", "\x01\x02garbage that is no frame at all......", "bad magic"},
      {"an oversized frame", std::string(reinterpret_cast<const char*>(&oversized), sizeof oversized), "the limit is"},
      {"a frame cut short", std::string(reinterpret_cast<const char*>(&truncated), sizeof truncated) + "{\"id\"", {}},
      {"another frame version", std::string(reinterpret_cast<const char*>(&badVersion), sizeof badVersion) + "{}", "link frame version"},
      {"nothing at all", "", {}},
      {"an answer on a channel the client never opened", AnswerFrame(99), "on channel 99, which this side never opened"},
      {"an answer on the socket's own channel", AnswerFrame(0), "on channel 0, which this side never opened"},
      {"an answer on the channel of the highest bit", AnswerFrame(std::uint64_t(1) << 63), "which this side never opened"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = UniqueSocketPath("bad");
    const BadServer server(path, c.bytes);
    const LinkSetting link("socket:" + path);
    TraceLines trace;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(CreateStatus(), veyra::kConnectionStatus_ServerLost);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    if (!c.reason.empty()) {
      EXPECT_NE(trace.Text().find(c.reason), std::string::npos) << trace.Text();
    }
  }
}

// A fake server that greets, answers each channel's Hello, and closes channel 1 when it
// is asked to Connect on it; Connect on any other channel answers a session.
class ChannelClosingServer {
 public:
  explicit ChannelClosingServer(std::string path) : mPath(std::move(path)) {
    mListener = ListenAt(mPath);
    mThread = std::jthread([this] { Serve(); });
  }
  ~ChannelClosingServer() {
    ::shutdown(mListener.Get(), SHUT_RDWR);
    if (mClient) mClient->Shutdown();
    mThread = {};
    ::unlink(mPath.c_str());
  }

 private:
  static veyra::wire::Message Reply(std::uint64_t callID, std::uint64_t handle) {
    const ns::Variant body = ns::MakeObject();
    ns::AddToObject(body, u8"status", ns::MakeInt(0));
    ns::AddToObject(body, u8"handle", ns::MakeUInt(handle));
    return veyra::wire::Message{callID, std::string(veyra::wire::kReplyName), body, {}};
  }
  void Serve() {
    veyra::wire::UniqueFd accepted(::accept4(mListener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!accepted.IsValid()) return;
    mClient = std::make_shared<veyra::wire::FramedSocket>(std::move(accepted));
    auto& channel = *mClient;
    try {
      if (!channel.WaitReadable(5s) || !channel.Receive()) return;
      const ns::Variant hello = ns::MakeObject();
      ns::AddToObject(hello, u8"version", ns::MakeInt(veyra::wire::kProtocolVersion));
      ns::AddToObject(hello, u8"status", ns::MakeInt(0));
      channel.Send(veyra::wire::Message{0, std::string(veyra::wire::LinkHello::kName), hello, {}});
      while (auto received = channel.Receive()) {
        const auto& message = received->message;
        if (message.callID == 0) continue;
        if (message.op == veyra::wire::Connect::kName && received->channel == 1) {
          const ns::Variant body = ns::MakeObject();
          ns::AddToObject(body, u8"message", ns::MakeText(std::string_view("it is told to")));
          channel.Send(veyra::wire::Message{0, std::string(veyra::wire::CloseChannel::kName), body, {}}, 1);
        } else {
          channel.Send(Reply(message.callID, 1), received->channel);
        }
      }
    } catch (const std::exception&) {
      channel.Shutdown();
    }
  }
  std::string mPath;
  veyra::wire::UniqueFd mListener;
  std::shared_ptr<veyra::wire::FramedSocket> mClient;
  std::jthread mThread;
};

// The server ending one channel fails that client object's calls with its reason, and
// only those: the other objects on the same socket go on.
TEST_F(SocketLinkTest, AChannelTheServerClosesFailsOnlyItsOwnCalls) {
  const std::string path = UniqueSocketPath("closing");
  const ChannelClosingServer server(path);
  const LinkSetting link("socket:" + path);
  TraceLines trace;
  const auto first = CreateServer<veyra::SplicaServer>();
  const auto second = CreateServer<veyra::SplicaServer>();
  ASSERT_TRUE(first && second);
  Probe<ConnectionStatus, boost::shared_ptr<veyra::Server>> closed;
  first->Connect(closed.Callback(), -1);
  const auto closedAnswer = closed.WaitAtMost(5s);
  ASSERT_TRUE(closedAnswer) << "a call on the closed channel was never answered";
  EXPECT_EQ(std::get<0>(*closedAnswer), veyra::kConnectionStatus_ServerLost);
  EXPECT_NE(trace.Text().find("it is told to"), std::string::npos) << trace.Text();
  Probe<ConnectionStatus, boost::shared_ptr<veyra::Server>> open;
  second->Connect(open.Callback(), -1);
  const auto openAnswer = open.WaitAtMost(5s);
  ASSERT_TRUE(openAnswer) << "a call on the open channel was never answered";
  EXPECT_EQ(std::get<0>(*openAnswer), 0);
  EXPECT_TRUE(std::get<1>(*openAnswer));
  // Later calls on the closed channel fail at once, without the server.
  Probe<ConnectionStatus, boost::shared_ptr<veyra::Server>> late;
  first->Connect(late.Callback(), -1);
  const auto lateAnswer = late.WaitAtMost(5s);
  ASSERT_TRUE(lateAnswer);
  EXPECT_EQ(std::get<0>(*lateAnswer), veyra::kConnectionStatus_ServerLost);
}

// The server killed while calls wait: every one answers a failure within a second,
// frames the host holds stay readable, and the next CreateVeyraServer starts anew.
TEST_F(SocketLinkTest, AKilledServerFailsEveryWaitingCallAndIsReplaced) {
  const LinkSetting link("spawn");
  const auto descriptorsBefore = OpenDescriptors();
  const std::string path = folder.Write(
      "slow.splx", SplicaProject({}, R"("faults": {"RenderVideo": {"delayMs": 30000, "skip": 1}, "SendRequest": {"delayMs": 30000},
                                       "RenderAudio": {"delayMs": 30000}})"));
  pid_t first = 0;
  {
    const auto opened = OpenSequence(path);
    ASSERT_TRUE(opened.source);
    first = veyra::LinkClient::ServerProcessID();
    const auto renderer = RendererOf(*opened.source);
    ASSERT_TRUE(renderer);
    // A frame the host keeps (as its frame cache would).
    auto [keptID, kept, keptStatus] = Render(*renderer, nuvmediatypes::RatioTime(1));
    ASSERT_EQ(keptStatus, 0);
    ASSERT_TRUE(kept);

    auto frame = std::make_shared<Probe<nuvcore::utility::Guid, boost::shared_ptr<xlane::BinaryReference>, std::int32_t>>();
    renderer->RenderVideo(KeepingCallback(frame), nuvcore::utility::Guid::CreateUnique(), nuvmediatypes::RatioTime(2));
    auto request = std::make_shared<Probe<std::int32_t, nuvcore::utility::UTF16String, std::int64_t>>();
    auto requestReply = std::make_shared<Probe<nuvcore::serialization::Variant, std::int64_t>>();
    opened.source->SendRequest(ns::MakeObject(), KeepingCallback(requestReply), KeepingCallback(request));
    Probe<ConnectionStatus, boost::shared_ptr<veyra::AudioRenderer>> audioRenderer;
    opened.source->GetAudioRenderer(audioRenderer.Callback(), veyra::AudioRenderOptions(), nuvmediatypes::RatioTime(0), 4800);
    const auto audio = audioRenderer.WaitAtMost(20s);
    ASSERT_TRUE(audio && std::get<1>(*audio));
    auto sound = std::make_shared<Probe<nuvcore::utility::Guid, boost::shared_ptr<xlane::BinaryReference>, std::int32_t>>();
    std::get<1>(*audio)->RenderAudio(KeepingCallback(sound), nuvcore::utility::Guid::CreateUnique());
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(frame->Count() + request->Count() + requestReply->Count() + sound->Count(), 0) << "the slow calls answered early";

    const auto killed = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    const auto frameAnswer = frame->WaitAtMost(2s);
    const auto requestAnswer = request->WaitAtMost(2s);
    const auto soundAnswer = sound->WaitAtMost(2s);
    EXPECT_LT(std::chrono::steady_clock::now() - killed, 1s) << "the calls took longer than a second to fail";
    ASSERT_TRUE(frameAnswer && requestAnswer && soundAnswer) << "a waiting call was never answered";
    EXPECT_EQ(std::get<2>(*frameAnswer), veyra::kConnectionStatus_ServerLost);
    EXPECT_EQ(std::get<0>(*requestAnswer), veyra::kConnectionStatus_ServerLost);
    EXPECT_EQ(std::get<2>(*soundAnswer), veyra::kConnectionStatus_ServerLost);
    EXPECT_EQ(requestReply->Count(), 0);
    EXPECT_EQ(FrameIndexOf(kept), 24u) << "a frame the host holds stays valid after the server died";

    // Later calls on the old objects fail at once.
    auto [lateID, late, lateStatus] = Render(*renderer, nuvmediatypes::RatioTime(3), 2s);
    EXPECT_EQ(lateStatus, veyra::kConnectionStatus_ServerLost);
    // The death, once seen, removes the dead server's socket without a new CreateVeyraServer.
    const auto seen = std::chrono::steady_clock::now();
    while (!SpawnedSockets().empty() && std::chrono::steady_clock::now() - seen < 10s) std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(SpawnedSockets().empty()) << "the dead server's socket stays until the next CreateVeyraServer";
    EXPECT_EQ(veyra::LinkClient::ServerProcessID(), 0);
    EXPECT_FALSE(opened.source->IsConnected()) << "a source of the dead server's connection says so";
  }
  // The next CreateVeyraServer starts a new server; the dead one's socket is gone.
  {
    const auto reopened = OpenSequence(folder.Write("fast.splx", SplicaProject()));
    ASSERT_TRUE(reopened.source);
    const pid_t second = veyra::LinkClient::ServerProcessID();
    EXPECT_GT(second, 0);
    EXPECT_NE(second, first);
    EXPECT_EQ(SpawnedSockets().size(), 1u) << "the dead server's socket was left behind";
    const auto renderer = RendererOf(*reopened.source);
    ASSERT_TRUE(renderer);
    auto [id, block, status] = Render(*renderer, nuvmediatypes::RatioTime(1, 2));
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(block);
    EXPECT_EQ(FrameIndexOf(block), 12u);
  }
  veyra::LinkClient::Shutdown();
  veyra::LinkClient::WaitForIdle();
  EXPECT_TRUE(SpawnedSockets().empty());
  EXPECT_EQ(Listed(OpenDescriptors()), Listed(descriptorsBefore)) << "descriptors leaked";
  EXPECT_EQ(MappedLinkBlocks(), 0u) << "block mappings leaked";
}

// Killed while a project opens (the server holds the answer): the opening fails within
// a second, and the same project opens on the next server.
TEST_F(SocketLinkTest, AServerKilledDuringAnOpeningFailsIt) {
  const LinkSetting link("spawn");
  const std::string path = folder.Write("opening.splx", SplicaProject({}, R"("faults": {"OpenProject": {"delayMs": 30000, "times": 1}})"));
  const auto server = ConnectServer<veyra::SplicaServer>();
  ASSERT_TRUE(server);
  auto opening = std::make_shared<Probe<ConnectionStatus, boost::shared_ptr<veyra::Project>>>();
  server->OpenProject(KeepingCallback(opening), FileOf(path));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(opening->Count(), 0) << "the held opening answered early";
  const auto killed = std::chrono::steady_clock::now();
  ASSERT_EQ(::kill(veyra::LinkClient::ServerProcessID(), SIGKILL), 0);
  const auto answer = opening->WaitAtMost(2s);
  EXPECT_LT(std::chrono::steady_clock::now() - killed, 1s);
  ASSERT_TRUE(answer) << "the opening was never answered";
  EXPECT_EQ(std::get<0>(*answer), veyra::kConnectionStatus_ServerLost);
  // The fault was used up by the dead server's store; the new server reads the file afresh.
  const auto reopened = ConnectServer<veyra::SplicaServer>();
  ASSERT_TRUE(reopened);
  auto again = std::make_shared<Probe<ConnectionStatus, boost::shared_ptr<veyra::Project>>>();
  reopened->OpenProject(KeepingCallback(again), FileOf(folder.Write("plain.splx", SplicaProject())));
  const auto opened = again->WaitAtMost(20s);
  ASSERT_TRUE(opened);
  EXPECT_EQ(std::get<0>(*opened), 0);
}

// Eight host threads render while the server is killed: each ends with a failure
// soon after, none hangs (the suite also runs under ThreadSanitizer).
TEST_F(SocketLinkTest, EightRenderingThreadsSurviveTheServersDeath) {
  const LinkSetting link("spawn");
  const auto opened = OpenSequence(folder.Write("busy.splx", SplicaProject()));
  ASSERT_TRUE(opened.source);
  const pid_t server = veyra::LinkClient::ServerProcessID();
  std::vector<boost::shared_ptr<veyra::VideoRenderer>> renderers;
  for (int i = 0; i < 8; ++i) renderers.push_back(RendererOf(*opened.source));
  for (const auto& renderer : renderers) ASSERT_TRUE(renderer);
  std::atomic<int> rendered{0}, failed{0}, hung{0};
  std::atomic<bool> killed{false};
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&, t] {
        for (int frame = 0; frame < 100000; ++frame) {
          auto probe = std::make_shared<Probe<nuvcore::utility::Guid, boost::shared_ptr<xlane::BinaryReference>, std::int32_t>>();
          renderers[t]->RenderVideo(KeepingCallback(probe), nuvcore::utility::Guid::CreateUnique(), nuvmediatypes::RatioTime(frame % 240, 24));
          const auto answer = probe->WaitAtMost(5s);
          if (!answer) {
            ++hung;
            return;
          }
          if (std::get<2>(*answer) != 0) {
            ++failed;
            return;
          }
          ++rendered;
          if (killed && frame > 100000) return;
        }
      });
    }
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (rendered < 80 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    killed = true;
    ::kill(server, SIGKILL);
  }
  EXPECT_GE(rendered.load(), 80) << "the threads did not get going";
  EXPECT_EQ(hung.load(), 0) << "a render waited 5 s without an answer after the server died";
  EXPECT_EQ(failed.load(), 8) << "every thread ends with a failure";
}

}  // namespace
