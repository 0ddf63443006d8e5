// The spawned render server's deaths: calls on its objects answer ServerLost with the
// break's reason, the next CreateVeyraServer starts a new server and says so in a trace
// line, and a server that keeps dying is not started again during a back-off, after
// which one start is tried.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "LinkTestSupport.h"
#include "SocketTestSupport.h"
#include "WaitLimit.h"
#include "veyra/LinkClient.h"

namespace {

using namespace linktest;
using namespace std::chrono_literals;

// A stand-in for the server program that writes a line per start to `starts` and
// then either runs the real server (while `healthy` exists) or says it is ready and
// exits at once: a server that dies as soon as it has started.
class DyingServerProgram {
 public:
  explicit DyingServerProgram(const TempFolder& folder)
      : mScript(folder.PathOf("server.sh")), mStarts(folder.PathOf("starts")), mHealthy(folder.PathOf("healthy")) {
    std::ofstream(mScript) << "#!/bin/sh\necho start >> '" << mStarts << "'\nif [ -e '" << mHealthy << "' ]; then exec '"
                           << VEYRA_RENDER_SERVER_BINARY << "' \"$@\"; fi\necho ready >&3\nexit 3\n";
    ::chmod(mScript.c_str(), 0700);
  }
  const std::string& Path() const { return mScript; }
  int Starts() const {
    std::ifstream in(mStarts);
    int lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines;
  }
  void BecomeHealthy() const { std::ofstream(mHealthy) << "yes\n"; }

 private:
  std::string mScript, mStarts, mHealthy;
};

class ServerRestartTest : public LinkTest {
 protected:
  void TearDown() override {
    veyra::LinkClient::Shutdown();
    veyra::LinkClient::SetRestartLimits({});
    LinkTest::TearDown();
  }
  TempFolder folder;
};

TEST_F(ServerRestartTest, AKilledServerFailsItsCallsWithServerLostAndTheNextOneIsStarted) {
  const LinkSetting link("spawn");
  TraceLines trace;
  const auto opened = OpenSequence(folder.Write("a.splx", SplicaProject()));
  ASSERT_TRUE(opened.source);
  const pid_t first = veyra::LinkClient::ServerProcessID();
  ASSERT_GT(first, 0);
  ASSERT_EQ(::kill(first, SIGKILL), 0);
  ASSERT_TRUE(testwait::Until([&] { return opened.source->IsLinkLost(); }, "the source to see its server gone"));
  EXPECT_FALSE(opened.source->IsConnected());

  Probe<veyra::ConnectionStatus, boost::shared_ptr<veyra::VideoRenderer>, std::string> late;
  opened.source->GetVideoRenderer(
      [&late](veyra::ConnectionStatus status, boost::shared_ptr<veyra::VideoRenderer> renderer) {
        late.Callback()(status, renderer, veyra::LinkClient::CallFailureReason());
      },
      veyra::VideoRenderOptions());
  const auto [status, renderer, reason] = late.Wait();
  EXPECT_EQ(status, veyra::kConnectionStatus_ServerLost);
  EXPECT_FALSE(renderer);
  EXPECT_NE(reason.find("the render server closed the connection"), std::string::npos) << reason;

  EXPECT_EQ(CreateStatus(), 0);
  const pid_t second = veyra::LinkClient::ServerProcessID();
  EXPECT_GT(second, 0);
  EXPECT_NE(second, first);
  const std::string line = "the render server was restarted: process " + std::to_string(first) + " was killed by signal 9";
  EXPECT_TRUE(trace.Has(line)) << trace.Text();
  EXPECT_TRUE(trace.Has("; the new one is process " + std::to_string(second))) << trace.Text();
}

TEST_F(ServerRestartTest, AShutDownIsNoLoss) {
  const LinkSetting link("spawn");
  const auto opened = OpenSequence(folder.Write("a.splx", SplicaProject()));
  ASSERT_TRUE(opened.source);
  veyra::LinkClient::Shutdown();
  EXPECT_FALSE(opened.source->IsConnected());
  EXPECT_FALSE(opened.source->IsLinkLost()) << "a link the client ended itself is not lost";
}

TEST_F(ServerRestartTest, AServerThatKeepsDyingIsNotStartedDuringTheBackoffThenTriedOnce) {
  const DyingServerProgram program(folder);
  const EnvironmentSetting server("VEYRA_RENDER_SERVER", program.Path());
  const LinkSetting link("spawn");
  veyra::LinkClient::SetRestartLimits({3, 10s, 600ms});
  TraceLines trace;

  // Each CreateVeyraServer tries a start and, when the server is gone before it could
  // be reached, one more: the third death begins the back-off.
  ASSERT_TRUE(testwait::Until(
      [&] {
        return CreateStatus() != 0 && veyra::LinkClient::LastConnectionError().find("died 3 times") != std::string::npos;
      },
      "the third death to stop the restarts"));
  const std::string reason = veyra::LinkClient::LastConnectionError();
  EXPECT_NE(reason.find("the render server died 3 times within 10.0 s"), std::string::npos) << reason;
  EXPECT_NE(reason.find("exited with status 3"), std::string::npos) << reason;
  EXPECT_NE(reason.find("not started again for 0.6 s"), std::string::npos) << reason;
  EXPECT_EQ(program.Starts(), 3);

  // During the back-off every try fails at once, starting nothing.
  EXPECT_NE(CreateStatus(), 0);
  EXPECT_NE(veyra::LinkClient::LastConnectionError().find("died 3 times"), std::string::npos);
  EXPECT_EQ(program.Starts(), 3) << "a server was started during the back-off";

  // After it, one start is tried; that server dies at once too, so the back-off begins
  // again without a second start.
  ASSERT_TRUE(testwait::Until([&] { return CreateStatus() != 0 && program.Starts() > 3; }, "the start after the back-off"));
  EXPECT_EQ(program.Starts(), 4);
  EXPECT_NE(veyra::LinkClient::LastConnectionError().find("died 4 times in a row"), std::string::npos)
      << veyra::LinkClient::LastConnectionError();

  // A server that lives is started after the next back-off, and the link works.
  program.BecomeHealthy();
  ASSERT_TRUE(testwait::Until([&] { return CreateStatus() == 0; }, "a healthy server after the back-off"));
  EXPECT_EQ(program.Starts(), 5);
  const auto opened = OpenSequence(folder.Write("b.splx", SplicaProject()));
  EXPECT_TRUE(opened.source);
}

}  // namespace
