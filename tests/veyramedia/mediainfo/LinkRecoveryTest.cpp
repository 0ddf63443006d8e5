// A linked clip whose render server is killed: the clip is opened again on the server
// reached next (one the link client starts, or the one back at socket:PATH), and what
// was in flight at the kill (an opening, frames on eight threads, a sound block, a
// named request) is answered right, as if nothing had happened. Twice in a row; a
// project that changed or went meanwhile is told as a refresh tells it; a server that
// keeps dying, or a socket with no server, fails at once with the reason. After each
// restart the process's descriptors, mappings and threads are back at their level and
// no socket of a dead server is left.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <vector>

#include "AudioLinkFixture.h"
#include "FrameCode.h"
#include "Hulm/MediaInfoChangedMessage.h"
#include "Ketl/CallbackInstanceIDs.h"
#include "Ketl/VideoStreamWithSequenceFieldTypeSuiteObject.h"
#include "Quor/ISmartRenderSegmentInfo.h"
#include "Hulm/MediaInfoDeletedMessage.h"
#include "MediaInfoLinkFixture.h"
#include "Pixa/SharedVideoFrameCache.h"
#include "ProcessResources.h"
#include "Quor/IVideoFrame.h"
#include "Quor/MediaTypes.h"
#include "ServerProcess.h"
#include "SocketTestSupport.h"
#include "TraceCapture.h"
#include "Velm/IAudioSource.h"
#include "WaitLimit.h"
#include "Zyl/StationRegistry.h"
#include "linkwire/SocketPlace.h"
#include "mediainfo/VeyraMediaInfo.h"
#include "source/VeyraSource.h"

namespace {

using namespace std::chrono_literals;
using InfoTest::kFirstID;
using nuvmediatypes::TickTime;
using VeyraMedia::VeyraMediaInfo;

constexpr std::int64_t kTicksPerFrame = 705'600'000 / 24;

enum class Transport { kSpawn, kSocket };

void PrintTo(Transport transport, std::ostream* out) { *out << (transport == Transport::kSpawn ? "spawn" : "socket"); }

// The project: one 24 fps sequence of 64 x 36 with stereo tones, and its still ranges.
std::string Project(const std::string& faults = {}, int duration = 600) {
  return InfoTest::ProjectJSON(
      "Splica",
      {InfoTest::SourceJSON(kFirstID, "Sequence 01",
                            ", \"duration\": " + std::to_string(duration) +
                                ", \"frame\": {\"x\": 0, \"y\": 0, \"width\": 64, \"height\": 36}, \"audio\": " +
                                audiotest::ToneAudio().JSON() +
                                ", \"stillRanges\": [[{\"ticks\": 0}, {\"ticks\": 1000}], [{\"ticks\": 5000}, {\"ticks\": 9000}]]"
                                ", \"segments\": [{\"clipID\": 7, \"start\": 0, \"end\": 2}, {\"clipID\": 9, \"start\": 2, \"end\": 4}]")},
      faults);
}

// The sockets of the servers this process started (spawn transport).
std::set<std::string> SpawnedSockets() {
  std::set<std::string> found;
  const std::string prefix = "render-" + std::to_string(::getpid()) + "-";
  for (const auto& entry : std::filesystem::directory_iterator(veyra::wire::PrivateSocketFolder()))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) found.insert(entry.path().string());
  return found;
}

// What the process holds of the link: descriptors, mappings of link blocks (none once
// the host has let go of its frames and the server has retired their blocks), threads.
struct Levels {
  std::size_t descriptors = 0;
  std::size_t blockMappings = 0;
  std::size_t threads = 0;
};

std::size_t LinkBlockMappings() {
  std::ifstream maps("/proc/self/maps");
  std::size_t count = 0;
  for (std::string line; std::getline(maps, line);) count += line.find(processresources::kLinkBlockMapping) != std::string::npos;
  return count;
}

// The levels once the host has let go of its frames (the server then retires the
// blocks they held, which unmaps them here; a block given back just after the last
// release is retired by the next).
Levels Now() {
  Pixa::SharedVideoFrameCache::Instance().Clear();
  veyra::LinkClient::WaitForIdle();
  return {processresources::OpenDescriptors(), LinkBlockMappings(), processresources::Threads()};
}

// Messages posted on a media info's station.
class StationMessages {
 public:
  explicit StationMessages(const Zyl::StationID& station) {
    mSubscription = Zyl::StationRegistry::Subscribe(station, [this](const Zyl::Message& message) {
      if (Zyl::MessageCast<Hulm::MediaInfoChangedMessage>(message)) ++changed;
      if (Zyl::MessageCast<Hulm::MediaInfoDeletedMessage>(message)) ++deleted;
    });
  }
  ~StationMessages() {
    Zyl::StationUtils::FlushUIThread();
    Zyl::StationRegistry::Unsubscribe(mSubscription);
  }
  std::atomic<int> changed{0};
  std::atomic<int> deleted{0};

 private:
  Zyl::SubscriptionID mSubscription = 0;
};

class LinkRecoveryTest : public InfoTest::LinkTest, public testing::WithParamInterface<Transport> {
 protected:
  void SetUp() override {
    InfoTest::LinkTest::SetUp();
    // Every test renders the same item: frames of another test must not answer.
    Pixa::SharedVideoFrameCache::Instance().Clear();
    // These tests kill servers faster than a crash loop would; the loop has its own test.
    veyra::LinkClient::SetRestartLimits({100, 10s, 30s});
    if (GetParam() == Transport::kSpawn) {
      mLink.emplace("spawn");
    } else {
      mSocketPath = linktest::UniqueSocketPath("recovery");
      mServer = std::make_unique<serverprocess::ServerProcess>(mSocketPath);
      ASSERT_TRUE(mServer->Ready()) << "the test's render server did not start";
      mLink.emplace("socket:" + mSocketPath);
    }
  }
  void TearDown() override {
    mClip.Reset();
    mInfo.Reset();
    veyra::LinkClient::Shutdown();
    veyra::LinkClient::SetRestartLimits({});
    mServer.reset();
    // A killed server leaves its socket file behind.
    if (!mSocketPath.empty()) {
      std::error_code ignored;
      std::filesystem::remove(mSocketPath, ignored);
    }
    mLink.reset();
    InfoTest::LinkTest::TearDown();
  }

  void Open(const std::string& text) {
    const auto path = Write("edit.splx", text);
    ASSERT_EQ(VeyraMediaInfo::Create(mInfo, path, kFirstID), Zyl::kResult_Success);
    mClip = mInfo->GetSource(Quor::kMediaType_Video).Query<Hulm::IVideoSource>();
    ASSERT_TRUE(mClip);
  }

  // Kills the server the clip is linked to; over the socket a new one listens at the
  // same path afterwards, unless `comesBack` is false.
  // Over the socket, the server that comes back is listening before the kill, as under
  // a supervisor: it is started at a path of its own, and its socket takes the path's
  // place (the killed server's connections are not touched by that).
  void KillServer(bool comesBack = true) {
    if (GetParam() == Transport::kSpawn) {
      const pid_t pid = veyra::LinkClient::ServerProcessID();
      ASSERT_GT(pid, 0);
      ASSERT_EQ(::kill(pid, SIGKILL), 0);
      return;
    }
    std::unique_ptr<serverprocess::ServerProcess> next;
    if (comesBack) {
      const std::string nextPath = linktest::UniqueSocketPath("recovery-next");
      next = std::make_unique<serverprocess::ServerProcess>(nextPath);
      ASSERT_TRUE(next->Ready()) << "the test's next render server did not start";
      ASSERT_EQ(::rename(nextPath.c_str(), mSocketPath.c_str()), 0);
    }
    mServer->Kill();
    mServer = std::move(next);
  }

  // The frame index that frame `index` of the clip shows, or -1 when it failed.
  std::int64_t FrameAt(std::int64_t index) { return FrameOf(*mClip, index).first; }

  // The frame index and the clip identifier that frame `index` of `video` shows, asked
  // for at `width` x `height`; (-1, 0) when it failed.
  static std::pair<std::int64_t, std::uint32_t> FrameOf(Hulm::IVideoSource& video, std::int64_t index,
                                                        std::int32_t width = 64, std::int32_t height = 36) {
    Hulm::RenderParameters record;
    record.pixelFormat = nuvmediatypes::kPixelFormat_BGRA_8u;
    record.right = width;
    record.bottom = height;
    Zyl::InterfaceRef<Quor::IVideoFrame> frame;
    if (Zyl::Failed(video.GetFrame(TickTime(index * kTicksPerFrame), &record, Quor::BinaryData(), false, frame)) || !frame)
      return {-1, 0};
    const std::uint8_t* p = frame->GetPixels();
    return {framecode::DecodeFrameIndex(p[0], p[1], p[2]), framecode::DecodeClipID(p[4], p[5], p[6], p[8])};
  }

  // Frames on eight threads at once, as a host asks for them; whileInFlight runs while
  // they are asked for.
  std::vector<std::int64_t> FramesOnEightThreads(std::int64_t first, const std::function<void()>& whileInFlight = {}) {
    std::vector<std::int64_t> shown(8, -2);
    std::vector<std::jthread> hosts;
    for (std::size_t i = 0; i < shown.size(); ++i) hosts.emplace_back([&, i] { shown[i] = FrameAt(first + std::int64_t(i)); });
    if (whileInFlight) whileInFlight();
    hosts.clear();
    return shown;
  }

  // The levels of a host that has had its frames on eight threads and one restart: the
  // link-client pool has grown to the threads it keeps, and more for the frames.
  Levels WarmLevels() {
    for (const std::int64_t shown : FramesOnEightThreads(1000)) EXPECT_GE(shown, 1000);
    KillServer();
    for (const std::int64_t shown : FramesOnEightThreads(1100)) EXPECT_GE(shown, 1100);
    testwait::Until([] { return Now().blockMappings == 0; }, "the blocks of the let-go frames to be unmapped");
    return Now();
  }

  // The next `count` answers of the operation are held at this side until the link ends.
  static void HoldAnswers(veyra::Operation operation, std::int32_t count, const std::string& requestName = {}) {
    veyra::Fault held;
    held.action = veyra::Fault::Action::kLate;
    held.times = count;
    held.requestName = requestName;
    veyra::FaultInjection::Set(operation, held);
  }

  // Descriptors and block mappings as before (the lost link's socket and blocks gone);
  // threads no more than before: the link-client pool lets the threads it grew for the
  // frames go after a while, and the lost link's readers are joined.
  static void ExpectSameLevels(const Levels& before, const char* when) {
    SCOPED_TRACE(when);
    testwait::Until(
        [&] {
          const Levels now = Now();
          return now.blockMappings == 0 && now.threads <= before.threads && now.descriptors <= before.descriptors;
        },
        "the descriptors, mappings and threads to be back at their level");
    const Levels after = Now();
    EXPECT_EQ(after.descriptors, before.descriptors) << "descriptors";
    EXPECT_EQ(after.blockMappings, 0u) << "link block mappings";
    EXPECT_LE(after.threads, before.threads) << "threads";
  }

  void ExpectNoDeadServerSocket() {
    if (GetParam() == Transport::kSpawn) {
      EXPECT_EQ(SpawnedSockets().size(), 1u) << "a dead server's socket was left behind";
    }
  }

  std::optional<linktest::LinkSetting> mLink;
  std::string mSocketPath;
  std::unique_ptr<serverprocess::ServerProcess> mServer;
  Zyl::InterfaceRef<VeyraMediaInfo> mInfo;
  Zyl::InterfaceRef<Hulm::IVideoSource> mClip;
};

TEST_P(LinkRecoveryTest, FramesOnEightThreadsInFlightAtTheKillComeRight) {
  ASSERT_NO_FATAL_FAILURE(Open(Project()));
  const Levels before = WarmLevels();
  const pid_t first = veyra::LinkClient::ServerProcessID();

  HoldAnswers(veyra::Operation::RenderVideo, 8);
  const boost::weak_ptr<veyra::Source> lostSource = mInfo->CopyLinkSource();
  const std::vector<std::int64_t> shown = FramesOnEightThreads(100, [&] {
    veyra::FaultInjection::WaitForHeld(8);
    KillServer();
  });
  for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i], 100 + std::int64_t(i)) << "thread " << i;
  for (std::int64_t i = 200; i < 204; ++i) EXPECT_EQ(FrameAt(i), i);
  EXPECT_TRUE(testwait::Until([&] { return lostSource.expired(); }, "the lost link source to be let go"));
  if (GetParam() == Transport::kSpawn) {
    EXPECT_NE(veyra::LinkClient::ServerProcessID(), first);
  }
  ExpectSameLevels(before, "after the restart");
  ExpectNoDeadServerSocket();
}

TEST_P(LinkRecoveryTest, TwoKillsInARowAreTwoRestarts) {
  ASSERT_NO_FATAL_FAILURE(Open(Project()));
  const Levels before = WarmLevels();
  std::set<pid_t> servers{veyra::LinkClient::ServerProcessID()};
  for (int kill = 1; kill <= 2; ++kill) {
    SCOPED_TRACE(kill);
    KillServer();
    const std::vector<std::int64_t> shown = FramesOnEightThreads(kill * 10);
    for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i], kill * 10 + std::int64_t(i));
    servers.insert(veyra::LinkClient::ServerProcessID());
    ExpectSameLevels(before, "after a restart");
    ExpectNoDeadServerSocket();
  }
  if (GetParam() == Transport::kSpawn) {
    EXPECT_EQ(servers.size(), 3u) << "each kill is one new server";
  }
}

// A frame the host holds stays valid through the death, and the host's cache keeps
// serving it: the item is the same, so are its frame identifiers.
TEST_P(LinkRecoveryTest, FramesInTheHostsCacheStayValid) {
  ASSERT_NO_FATAL_FAILURE(Open(Project()));
  ASSERT_EQ(FrameAt(7), 7);
  const std::uint64_t sent = veyra::CallCounters::Get(veyra::Operation::RenderVideo);
  KillServer();
  EXPECT_EQ(FrameAt(7), 7);
  EXPECT_EQ(veyra::CallCounters::Get(veyra::Operation::RenderVideo), sent) << "a cached frame was rendered again";
}

TEST_P(LinkRecoveryTest, ASoundBlockInFlightAtTheKillGoesOnSampleExactly) {
  const audiotest::ToneAudio tones;
  ASSERT_NO_FATAL_FAILURE(Open(Project()));
  const auto audio = mInfo->GetSource(Quor::kMediaType_Audio).Query<Velm::IAudioSource>();
  ASSERT_TRUE(audio);
  constexpr std::uint32_t kBlock = 1999;  // not a divisor of anything the server rounds to
  const auto readAt = [&](std::int64_t first) {
    Velm::AudioBuffer buffer(2, kBlock);
    const TickTime at(first * (705'600'000 / tones.sampleRate));
    EXPECT_EQ(audio->ReadAtPosition(nullptr, buffer, at), 0);
    for (std::uint32_t c = 0; c < 2; ++c)
      for (std::uint32_t i = 0; i < kBlock; ++i)
        if (buffer[c][i] != tones.At(c, first + i)) {
          ADD_FAILURE() << "channel " << c << " sample " << first + i << " is " << buffer[c][i];
          return;
        }
  };
  // A stream opened at the clip's start, and one opened by a jump: the new server's
  // stream goes on at the same sample of the clip either way.
  for (const std::int64_t start : {std::int64_t(0), std::int64_t(50'003)}) {
    SCOPED_TRACE("a stream opened at sample " + std::to_string(start));
    veyra::CallCounters::Reset();
    readAt(start);
    readAt(start + kBlock);
    // The third block's answer is held until the server is killed.
    HoldAnswers(veyra::Operation::RenderAudio, 1);
    std::jthread reader([&] { readAt(start + 2 * kBlock); });
    veyra::FaultInjection::WaitForHeld(1);
    KillServer();
    reader.join();
    for (std::int64_t block = 3; block < 8; ++block) readAt(start + block * kBlock);
    // The stream went on: one stream for the new server, opened once.
    EXPECT_EQ(veyra::CallCounters::Get(veyra::Operation::GetAudioRenderer), 2u);
  }
}

TEST_P(LinkRecoveryTest, ANamedRequestInFlightAtTheKillIsAnsweredRight) {
  ASSERT_NO_FATAL_FAILURE(Open(Project()));
  const auto stills = mInfo->GetSource(Quor::kMediaType_Video).Query<Quor::IRenderableExtendedStillInfo>();
  ASSERT_TRUE(stills);
  Quor::StillRange range{TickTime(0), TickTime(0)};
  HoldAnswers(veyra::Operation::SendRequest, 1, "com.orvane.veyra.Splica.GetStillRanges");
  std::jthread asking([&] { stills->GetExtendedStillRange(TickTime(6000), range); });
  veyra::FaultInjection::WaitForHeld(1);
  KillServer();
  asking.join();
  EXPECT_EQ(range.first, TickTime(5000));
  EXPECT_EQ(range.second, TickTime(9000));
}

// The sub-clip sources behind the clip streams of an editor sequence's segments heal too:
// after the kill each renders its own clip again, and the segments asked again keep
// their streams.
TEST_P(LinkRecoveryTest, TheClipStreamsOfSegmentsRenderTheirClipsAfterTheKill) {
  ASSERT_NO_FATAL_FAILURE(Open(Project()));
  const auto segmented = mInfo->GetSource(Quor::kMediaType_Video).Query<Quor::ISmartRenderSegmentInfo>();
  ASSERT_TRUE(segmented);
  const auto segmentsNow = [&] {
    Quor::SmartRenderSegmentMap segments;
    segmented->DetermineSmartRenderSegmentsInRange(TickTime(0), TickTime(4LL * 705'600'000), nuvmediatypes::kPixelFormat_BGRA_8u,
                                                   false, segments);
    return segments;
  };
  const Quor::SmartRenderSegmentMap before = segmentsNow();
  ASSERT_EQ(before.size(), 2u);
  KillServer();
  const Quor::SmartRenderSegmentMap after = segmentsNow();
  ASSERT_EQ(after.size(), 2u);
  for (const auto& [key, segment] : before) {
    SCOPED_TRACE(key.Get());
    EXPECT_EQ(after.at(key).ClipID, segment.ClipID) << "the clip's stream was made again";
    const auto holder = Ketl::FindCallbackInstance(static_cast<std::int32_t>(segment.ClipID))
                            .Query<Ketl::VideoStreamWithSequenceFieldTypeSuiteObject>();
    ASSERT_TRUE(holder && holder->GetVideoStream());
    const auto video = holder->GetVideoStream()->GetVideoSource();
    ASSERT_TRUE(video);
    const std::int64_t index = key.Get() / kTicksPerFrame + 3;
    EXPECT_EQ(FrameOf(*video, index), std::make_pair(index, key.Get() == 0 ? 7u : 9u));
  }
}

// Killed while the clip opens (the project is held): the opening starts again on the
// next server and ends with the clip open.
TEST_P(LinkRecoveryTest, AKillDuringTheOpeningOpensOnTheNextServer) {
  const auto path = Write("edit.splx", Project());
  HoldAnswers(veyra::Operation::OpenProject, 1);
  Zyl::ResultCode opened = 1;
  std::jthread opening([&] { opened = VeyraMediaInfo::Create(mInfo, path, kFirstID); });
  veyra::FaultInjection::WaitForHeld(1);
  KillServer();
  opening.join();
  ASSERT_EQ(opened, Zyl::kResult_Success);
  mClip = mInfo->GetSource(Quor::kMediaType_Video).Query<Hulm::IVideoSource>();
  ASSERT_TRUE(mClip);
  EXPECT_EQ(FrameAt(42), 42);
  EXPECT_EQ(veyra::CallCounters::Get(veyra::Operation::OpenProject), 2u);
}

// A project that changed while the server was down is a changed clip, as a refresh
// would tell: the item's new content is rendered; one that is gone is a deleted clip,
// told once however often it is asked for.
TEST_P(LinkRecoveryTest, AProjectChangedOrGoneMeanwhileIsToldAsARefreshTellsIt) {
  ASSERT_NO_FATAL_FAILURE(Open(Project()));
  ASSERT_EQ(FrameAt(1), 1);
  const StationMessages messages(mInfo->GetStationID());
  const auto contentBefore = mInfo->GetContentIdentifier();
  KillServer();
  Write("edit.splx", Project({}, 700));
  EXPECT_EQ(FrameAt(2), 2);
  EXPECT_EQ(mInfo->GetSource(Quor::kMediaType_Video)->GetDuration(), TickTime(700LL * 705'600'000)) << "the changed item";
  Zyl::StationUtils::FlushUIThread();
  EXPECT_EQ(messages.changed.load(), 1);
  EXPECT_EQ(messages.deleted.load(), 0);
  EXPECT_NE(mInfo->GetContentIdentifier(), contentBefore);

  KillServer();
  std::filesystem::remove(Folder() / "edit.splx");
  EXPECT_EQ(FrameAt(2), -1);
  EXPECT_EQ(FrameAt(3), -1);
  Zyl::StationUtils::FlushUIThread();
  EXPECT_EQ(messages.deleted.load(), 1);
  EXPECT_EQ(messages.changed.load(), 1);
}

// A refresh that finds the link lost has the clip opened again instead: an unchanged
// project tells nothing (no deletion for a dead server), and the clip renders again.
TEST_P(LinkRecoveryTest, ARefreshAfterTheKillOpensTheClipAgainAndTellsNoChange) {
  ASSERT_NO_FATAL_FAILURE(Open(Project()));
  ASSERT_EQ(FrameAt(1), 1);
  const StationMessages messages(mInfo->GetStationID());
  KillServer();
  const auto source = mInfo->CopyLinkSource();
  ASSERT_TRUE(testwait::Until([&] { return source->IsLinkLost(); }, "the link to be seen lost"));
  EXPECT_EQ(mInfo->RefreshFile(mInfo->GetFilePath()), 0);
  ASSERT_TRUE(testwait::Until([&] { return mInfo->CopyLinkSource() != source; }, "the clip to be opened again"));
  Zyl::StationUtils::FlushUIThread();
  EXPECT_EQ(messages.changed.load() + messages.deleted.load(), 0);
  EXPECT_EQ(FrameAt(5), 5);
}

// Over socket:PATH with nothing listening the calls fail at once, naming the missing
// server; once a server listens there again the clip goes on.
TEST_P(LinkRecoveryTest, WithoutAServerCallsFailAtOnceNamingItUntilOneIsBack) {
  if (GetParam() == Transport::kSpawn) GTEST_SKIP() << "the link client starts the spawned server again itself";
  ASSERT_NO_FATAL_FAILURE(Open(Project()));
  ASSERT_EQ(FrameAt(1), 1);
  testtrace::TraceCapture trace({{"VeyraMedia", 0}}, testtrace::TraceCapture::StandardError::Silence);
  KillServer(false);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(FrameAt(2), -1);
  EXPECT_EQ(FrameAt(3), -1);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s) << "the calls waited for the missing server";
  // A failed render's reason is traced after its waiters were let go (on the thread that
  // ended it): wait for the line.
  const auto named = [&] {
    for (const std::string& line : trace.Lines())
      if (line.find("RenderVideo failed because: the link to the render server broke") != std::string::npos &&
          line.find(mSocketPath) != std::string::npos)
        return true;
    return false;
  };
  const auto expectNamed = [&](const std::string& which) {
    if (testwait::Until(named, "a failure of " + which + " that names the server at " + mSocketPath)) return;
    std::string traced;
    for (const std::string& line : trace.Lines()) traced += line;
    ADD_FAILURE() << "traced:\n" << traced;
  };
  expectNamed("frames 2 and 3");
  // A size not asked for before needs a renderer of its own, asked for on the lost link:
  // that failure names the server too.
  trace.Clear();
  EXPECT_EQ(FrameOf(*mClip, 2, 32, 18).first, -1);
  expectNamed("frame 2 at 32 x 18");

  mServer = std::make_unique<serverprocess::ServerProcess>(mSocketPath);
  ASSERT_TRUE(mServer->Ready());
  ASSERT_TRUE(testwait::Until([&] { return FrameAt(4) == 4; }, "the clip to render on the server that is back"));
  EXPECT_EQ(FrameAt(5), 5);
}

// A spawned server that dies as soon as it starts: after three deaths the calls fail at
// once, naming the deaths, for the back-off; then one start is tried, and a server that
// lives carries the clip on.
TEST_P(LinkRecoveryTest, AServerThatKeepsDyingFailsCallsAtOnceNamingTheDeaths) {
  if (GetParam() == Transport::kSocket) GTEST_SKIP() << "the link client starts no server for socket:PATH";
  const linktest::TempFolder folder;
  const std::string healthy = folder.PathOf("healthy");
  const std::string script = folder.Write(
      "server.sh", "#!/bin/sh\nif [ -e '" + healthy + "' ]; then exec '" VEYRA_RENDER_SERVER_BINARY "' \"$@\"; fi\necho ready >&3\nexit 3\n");
  ::chmod(script.c_str(), 0700);
  std::ofstream(healthy) << "yes\n";
  const linktest::EnvironmentSetting program("VEYRA_RENDER_SERVER", script);
  veyra::LinkClient::SetRestartLimits({3, 10s, 1500ms});
  ASSERT_NO_FATAL_FAILURE(Open(Project()));
  ASSERT_EQ(FrameAt(1), 1);

  const testtrace::TraceCapture trace({{"VeyraMedia", 0}}, testtrace::TraceCapture::StandardError::Silence);
  std::filesystem::remove(healthy);
  KillServer();
  const auto namesTheDeaths = [&] {
    for (const std::string& line : trace.Lines())
      if (line.find("RenderVideo failed because:") != std::string::npos && line.find("died 3 times") != std::string::npos)
        return true;
    return false;
  };
  ASSERT_TRUE(testwait::Until([&] { return FrameAt(2) == -1 && namesTheDeaths(); }, "a failure that names the deaths"));
  const auto failing = std::chrono::steady_clock::now();
  EXPECT_EQ(FrameAt(3), -1);
  EXPECT_LT(std::chrono::steady_clock::now() - failing, 500ms) << "a call during the back-off waited";

  std::ofstream(healthy) << "yes\n";
  ASSERT_TRUE(testwait::Until([&] { return FrameAt(4) == 4; }, "the clip to render after the back-off"));
  EXPECT_EQ(FrameAt(5), 5);
}

INSTANTIATE_TEST_SUITE_P(Transports, LinkRecoveryTest, testing::Values(Transport::kSpawn, Transport::kSocket),
                         [](const testing::TestParamInfo<Transport>& info) {
                           return info.param == Transport::kSpawn ? "Spawn" : "Socket";
                         });

}  // namespace
