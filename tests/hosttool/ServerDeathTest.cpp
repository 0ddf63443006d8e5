// A render server that dies while veyra-host waits for it. Over the spawned server the
// run goes on: the plug-in opens the clip again on the server the link client starts
// next, the host tool says on standard error that the server was restarted, and the run
// ends as it would have (a sound run writes the same samples). Over socket:PATH with no
// server back at the path the command fails with exit status 1 and a sentence that says
// the link to the server broke, whichever call was waiting (or, for watch, while it
// waits for the project file to change).
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "HostRun.h"
#include "ScratchFolder.h"
#include "ServerProcess.h"

namespace {

using namespace std::chrono_literals;
using serverprocess::ServerProcess;
using serverprocess::Spawn;

// Every render of the clip is answered a minute late: the host waits for the server
// then, whatever it asked for.
constexpr const char* kSlowProject = R"({"application": "Splica", "sources": [
  {"id": "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10", "name": "Main Cut", "duration": 2, "frameRate": 24,
   "frame": {"x": 0, "y": 0, "width": 64, "height": 36},
   "audio": {"sampleRate": 48000, "channels": [100, 101], "tones": [440, 660]}}],
  "faults": {"RenderVideo": {"delayMs": 60000}, "RenderAudio": {"delayMs": 60000}}})";

// Renders that take a moment, on every server: a run is still under way at the kill.
constexpr const char* kPacedProject = R"({"application": "Splica", "sources": [
  {"id": "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10", "name": "Main Cut", "duration": 2, "frameRate": 24,
   "frame": {"x": 0, "y": 0, "width": 64, "height": 36},
   "audio": {"sampleRate": 48000, "channels": [100, 101], "tones": [440, 660]}}],
  "faults": {"RenderVideo": {"delayMs": 150}, "RenderAudio": {"delayMs": 40}}})";

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The processes whose parent is `pid`.
std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::vector<pid_t> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = ReadFile(entry.path() / "stat");
    // "pid (comm) state ppid ...": the command may hold blanks and parentheses.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    int parent = 0;
    char state = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == pid)
      children.push_back(static_cast<pid_t>(std::stoi(name)));
  }
  return children;
}

// The veyra-render-server process started somewhere below `root`, or 0.
pid_t ServerBelow(pid_t root) {
  std::vector<pid_t> level{root};
  while (!level.empty()) {
    std::vector<pid_t> next;
    for (const pid_t pid : level)
      for (const pid_t child : ChildrenOf(pid)) {
        if (ReadFile("/proc/" + std::to_string(child) + "/comm").starts_with("veyra-render-s")) return child;
        next.push_back(child);
      }
    level = std::move(next);
  }
  return 0;
}

struct DyingRun {
  const char* command;
  const char* options;  // after the project; "OUT" stands for the output path
  const char* pacedOptions;  // the same over renders that take a moment
};

void PrintTo(const DyingRun& run, std::ostream* out) { *out << run.command; }

const DyingRun kDyingRuns[] = {
    {"frames", "--frames 0:5 --out OUT", "--frames 0:47 --out OUT"},
    {"audio", "--out OUT", "--out OUT"},
    // Waits for file changes, not for a render: the break must end it too, not be
    // reported at the next change as the item deleted (and the run end with status 0).
    {"watch", "--for 60", "--for 60"},
};

class ServerDeathTest : public ::testing::TestWithParam<DyingRun> {
 protected:
  // Starts veyra-host with the command on `project` and `link`; its standard error goes
  // to a file of the test folder.
  pid_t StartHost(const std::string& link, const std::string& project, const std::string& out, bool paced = false) {
    const DyingRun& run = GetParam();
    std::string options = paced ? run.pacedOptions : run.options;
    if (const auto at = options.find("OUT"); at != std::string::npos) options.replace(at, 3, out);
    const std::string line = "env -u VEYRA_TRACE -u VEYRA_TRACE_STDERR VEYRA_LINK='" + link + "' timeout 60 '" VEYRA_HOST_BINARY
                             "' " + run.command + " '" + project + "' " + options + " >/dev/null 2>'" + ErrPath() + "'";
    return Spawn({"/bin/sh", "-c", line});
  }
  std::string ErrPath() const { return (folder / "stderr").string(); }
  // Waits (at most 30 s) until the clip is open and the host waits for the server.
  bool WaitUntilOpen() const {
    const auto limit = std::chrono::steady_clock::now() + 30s;
    while (ReadFile(ErrPath()).find("progress: Read ") == std::string::npos) {
      if (std::chrono::steady_clock::now() >= limit) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }

  hostrun::TestFolder folder;
};

TEST_P(ServerDeathTest, OverASocketWithNoServerBackTheFailureSaysTheLinkBroke) {
  const DyingRun& run = GetParam();
  // The socket in a short private folder of its own: the test folder's path may be too
  // long for one.
  const scratch::ScratchFolder socketFolder("death");
  const std::string socketPath = (socketFolder / "s").string();
  ServerProcess server(socketPath);
  ASSERT_TRUE(server.Ready()) << "the render server did not start";

  const std::string project = (folder / "slow.splx").string();
  std::ofstream(project) << kSlowProject;
  const pid_t host = StartHost("socket:" + socketPath, project, (folder / "out").string());
  ASSERT_GT(host, 0);
  // The clip is open once its progress says so; the host then waits for the server,
  // which it is killed at some point of.
  const bool reached = WaitUntilOpen();
  server.Kill();
  int status = 0;
  ::waitpid(host, &status, 0);
  const std::string err = ReadFile(ErrPath());
  ASSERT_TRUE(reached) << "veyra-host did not open the clip in 30 s:\n" << err;

  ASSERT_TRUE(WIFEXITED(status)) << err;
  EXPECT_EQ(WEXITSTATUS(status), 1) << err;
  EXPECT_NE(err.find("veyra-host " + std::string(run.command) + ": error "), std::string::npos) << err;
  // The clip could not be opened again (or, killed before its import had ended, opened
  // at all): the sentence names the broken link and the server that is missing.
  const bool namesTheLink = err.find("link to the render server broke and the clip could not be opened again") != std::string::npos ||
                            err.find("the connection to the render server broke") != std::string::npos;
  EXPECT_TRUE(namesTheLink) << err;
  EXPECT_NE(err.find(socketPath), std::string::npos) << err;
  EXPECT_EQ(err.find("was restarted"), std::string::npos) << err;
  // The reason belongs to the failure's own sentence, before what the run kept or removed.
  const std::size_t errorAt = err.find(": error 0x");
  const std::string errorLine = err.substr(errorAt == std::string::npos ? 0 : errorAt);
  if (const std::size_t stopped = errorLine.find("The run stopped"); stopped != std::string::npos) {
    EXPECT_LT(errorLine.find(socketPath), stopped) << err;
  }
}

TEST_P(ServerDeathTest, OverTheSpawnedServerTheRunGoesOnAndSaysTheServerWasRestarted) {
  const DyingRun& run = GetParam();
  const std::string project = (folder / "paced.splx").string();
  std::ofstream(project) << kPacedProject;
  const std::string out = (folder / (std::string(run.command) == "audio" ? "sound.wav" : "out")).string();
  const pid_t host = StartHost("spawn", project, out, true);
  ASSERT_GT(host, 0);
  const bool reached = WaitUntilOpen();
  const pid_t server = reached ? ServerBelow(host) : 0;
  if (server > 0) ::kill(server, SIGKILL);
  // The watch sees a change on the new server, then its time runs out.
  if (std::string(run.command) == "watch") {
    const auto limit = std::chrono::steady_clock::now() + 30s;
    while (ReadFile(ErrPath()).find("was restarted") == std::string::npos && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(10ms);
    ::kill(host, SIGTERM);
  }
  int status = 0;
  ::waitpid(host, &status, 0);
  const std::string err = ReadFile(ErrPath());
  ASSERT_TRUE(reached) << "veyra-host did not open the clip in 30 s:\n" << err;
  ASSERT_GT(server, 0) << "no render server below veyra-host";

  EXPECT_NE(err.find("veyra-host: the render server was restarted: process " + std::to_string(server) + " was killed by signal 9"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find(": error "), std::string::npos) << err;
  if (std::string(run.command) == "watch") return;  // ended by the test's SIGTERM
  ASSERT_TRUE(WIFEXITED(status)) << err;
  EXPECT_EQ(WEXITSTATUS(status), 0) << err;
}

INSTANTIATE_TEST_SUITE_P(Commands, ServerDeathTest, ::testing::ValuesIn(kDyingRuns));

// A sound run through a kill writes the same samples, byte for byte, as a run without one.
TEST(ServerDeathSoundTest, ASoundRunThroughAKillWritesTheSameFile) {
  hostrun::TestFolder folder;
  const std::string project = folder.Write("paced.splx", kPacedProject);
  const auto whole = hostrun::RunShell("VEYRA_LINK=spawn '" VEYRA_HOST_BINARY "' audio '" + project + "' --out " +
                                       folder.Quoted("whole.wav"));
  ASSERT_EQ(whole.status, 0) << whole.err;

  const std::string err = (folder / "stderr").string();
  const pid_t host = Spawn({"/bin/sh", "-c",
                            "VEYRA_LINK=spawn exec '" VEYRA_HOST_BINARY "' audio '" + project + "' --out '" +
                                (folder / "killed.wav").string() + "' 2>'" + err + "'"});
  ASSERT_GT(host, 0);
  const auto limit = std::chrono::steady_clock::now() + 30s;
  while (ReadFile(err).find("progress: Read ") == std::string::npos && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(10ms);
  const pid_t server = ServerBelow(host);
  if (server > 0) ::kill(server, SIGKILL);
  int status = 0;
  ::waitpid(host, &status, 0);
  ASSERT_GT(server, 0) << ReadFile(err);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFile(err);
  EXPECT_NE(ReadFile(err).find("the render server was restarted"), std::string::npos) << ReadFile(err);
  const std::string a = ReadFile(folder / "whole.wav");
  const std::string b = ReadFile(folder / "killed.wav");
  EXPECT_GT(a.size(), 300'000u);
  EXPECT_TRUE(a == b) << "the sound of the killed run differs (" << a.size() << " and " << b.size() << " bytes)";
}

// Ctrl-C in a terminal reaches the whole process group: the spawned server stops on it
// as the tool does. The tool stops as interrupted and says nothing of a restart, though
// the link client may start a server again while the tool is stopping.
TEST(ServerDeathSignalTest, ACtrlCThatStopsTheSpawnedServerTooSaysNothingOfARestart) {
  hostrun::TestFolder folder;
  const std::string project = folder.Write("paced.splx", kPacedProject);
  const std::string err = (folder / "stderr").string();
  const std::string line = "VEYRA_LINK=spawn exec env -u VEYRA_TRACE -u VEYRA_TRACE_STDERR '" VEYRA_HOST_BINARY "' frames '" +
                           project + "' --frames 0:47 --out '" + (folder / "out").string() + "' 2>'" + err + "'";
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  const char* argv[] = {"/bin/sh", "-c", line.c_str(), nullptr};
  pid_t host = -1;
  const int spawned = ::posix_spawn(&host, "/bin/sh", nullptr, &attributes, const_cast<char**>(argv), environ);
  posix_spawnattr_destroy(&attributes);
  ASSERT_EQ(spawned, 0);
  // Frames are under way (each takes a moment on the server) when the signal comes.
  const auto limit = std::chrono::steady_clock::now() + 30s;
  while (ReadFile(err).find("progress: Read ") == std::string::npos && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(10ms);
  const pid_t server = ServerBelow(host);
  std::this_thread::sleep_for(300ms);
  ::kill(-host, SIGINT);
  int status = 0;
  const auto end = std::chrono::steady_clock::now() + 30s;
  pid_t reaped = 0;
  while ((reaped = ::waitpid(host, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(10ms);
  ::kill(-host, SIGKILL);  // a server started again while the tool stopped, or a tool that hangs
  if (reaped == 0) ::waitpid(host, &status, 0);
  ASSERT_NE(reaped, 0) << "veyra-host did not end within 30 s of the signal:\n" << ReadFile(err);
  ASSERT_GT(server, 0) << ReadFile(err);
  ASSERT_TRUE(WIFEXITED(status)) << ReadFile(err);
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT) << ReadFile(err);
  EXPECT_NE(ReadFile(err).find("veyra-host frames: interrupted by SIGINT"), std::string::npos) << ReadFile(err);
  EXPECT_EQ(ReadFile(err).find("was restarted"), std::string::npos) << ReadFile(err);
}

}  // namespace
