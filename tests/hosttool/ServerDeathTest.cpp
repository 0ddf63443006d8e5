// A render server that dies while veyra-host waits for it: the command fails with exit
// status 1 and a sentence that says the link to the server broke, whichever call was
// waiting (or, for watch, while it waits for the project file to change), instead of
// only naming what could not be done.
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
#include <string>
#include <thread>
#include <vector>

#include "HostRun.h"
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

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct DyingRun {
  const char* command;
  const char* options;  // after the project; "OUT" stands for the output path
};

void PrintTo(const DyingRun& run, std::ostream* out) { *out << run.command; }

const DyingRun kDyingRuns[] = {
    {"frames", "--frames 0:5 --out OUT"},
    {"audio", "--out OUT"},
    // Waits for file changes, not for a render: the break must end it too, not be
    // reported at the next change as the item deleted (and the run end with status 0).
    {"watch", "--for 60"},
};

class ServerDeathTest : public ::testing::TestWithParam<DyingRun> {
 protected:
  hostrun::TestFolder folder;
};

TEST_P(ServerDeathTest, TheFailureSaysTheLinkToTheServerBroke) {
  const DyingRun& run = GetParam();
  // The socket in a short folder of its own: the test folder's path may be too long for one.
  const std::filesystem::path socketFolder = std::filesystem::temp_directory_path() /
                                             ("veyra-death-" + std::to_string(::getpid()) + "-" + run.command);
  std::filesystem::create_directories(socketFolder);
  std::filesystem::permissions(socketFolder, std::filesystem::perms::owner_all);
  const std::string socketPath = (socketFolder / "s").string();
  ServerProcess server(socketPath);
  ASSERT_TRUE(server.Ready()) << "the render server did not start";

  const std::string project = (folder / "slow.splx").string();
  std::ofstream(project) << kSlowProject;
  std::string options = run.options;
  if (const auto out = options.find("OUT"); out != std::string::npos) options.replace(out, 3, (folder / "out").string());
  const std::string errPath = (folder / "stderr").string();
  const std::string line = "env -u VEYRA_TRACE -u VEYRA_TRACE_STDERR VEYRA_LINK='socket:" + socketPath +
                           "' timeout 60 '" VEYRA_HOST_BINARY "' " + run.command + " '" + project + "' " + options +
                           " >/dev/null 2>'" + errPath + "'";
  const pid_t host = Spawn({"/bin/sh", "-c", line});
  ASSERT_GT(host, 0);

  // The clip is open once its progress says so; the host then waits for the server,
  // which it is killed at some point of.
  const auto waiting = [&] { return ReadFile(errPath).find("progress: Read ") != std::string::npos; };
  const auto limit = std::chrono::steady_clock::now() + 30s;
  while (!waiting() && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(10ms);
  const bool reached = waiting();
  server.Kill();
  int status = 0;
  ::waitpid(host, &status, 0);
  std::filesystem::remove_all(socketFolder);
  ASSERT_TRUE(reached) << "veyra-host did not open the clip in 30 s:\n" << ReadFile(errPath);

  const std::string err = ReadFile(errPath);
  ASSERT_TRUE(WIFEXITED(status)) << err;
  EXPECT_EQ(WEXITSTATUS(status), 1) << err;
  EXPECT_NE(err.find("veyra-host " + std::string(run.command) + ": error "), std::string::npos) << err;
  // The reader of the link sees the server close the connection; a call sent just after
  // the death finds the socket broken. Either way the sentence names the link.
  const bool namesTheLink = err.find("the render server closed the connection") != std::string::npos ||
                            err.find("Broken pipe") != std::string::npos ||
                            err.find("Connection reset") != std::string::npos;
  EXPECT_TRUE(namesTheLink) << err;
}

INSTANTIATE_TEST_SUITE_P(Commands, ServerDeathTest, ::testing::ValuesIn(kDyingRuns));

}  // namespace
