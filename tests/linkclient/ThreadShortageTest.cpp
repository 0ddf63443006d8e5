// veyra-host where threads cannot be had: each thread's stack is made larger (ulimit -s)
// than the address space leaves room for (ulimit -v), so that none, or only a few, can
// be started, in the host and in the render server it starts, while memory for
// everything else is there. Every run ends on its own, with exit status 0 or 1 and, on
// failure, the host result code and a sentence: nothing aborts (an exception out of a
// destructor, a thread that cannot start) and nothing waits for a task whose thread
// never started.
#include <gtest/gtest.h>

#include <string>

#include "HostRun.h"

namespace {

struct Shortage {
  const char* name;
  int stackKilobytes;    // the ulimit -s of the run: each thread's stack
  int addressKilobytes;  // the ulimit -v of the run
};

void PrintTo(const Shortage& s, std::ostream* out) { *out << s.name; }

class ThreadShortageTest : public ::testing::TestWithParam<Shortage> {
 protected:
  hostrun::TestFolder folder;
};

TEST_P(ThreadShortageTest, ARunEndsWithAStatusAndASentence) {
#if defined(VEYRA_SANITIZED) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer maps far more address space than the limits of this test leave";
#endif
  const Shortage& s = GetParam();
  const std::string project = folder.Write("clip.splx", R"({"application": "Splica", "sources": [
    {"id": "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10", "name": "HD", "duration": 10, "frameRate": 24,
     "frame": {"x": 0, "y": 0, "width": 1920, "height": 1080},
     "audio": {"sampleRate": 48000, "channels": [100, 101], "tones": [440, 660]}}]})");
  for (const std::string& command : {"frames " + project + " --frames 0:8 --threads 8 --out " + folder.Quoted("out"),
                                     "audio " + project + " --seconds 2 --out " + folder.Quoted("sound.wav"), "info " + project}) {
    SCOPED_TRACE(command);
    const auto run = hostrun::RunShell("ulimit -s " + std::to_string(s.stackKilobytes) + " && ulimit -v " + std::to_string(s.addressKilobytes) +
                                       " && " + hostrun::TestTransportSetting() + "timeout -s KILL 60 '" VEYRA_HOST_BINARY "' " + command);
    ASSERT_TRUE(run.status == 0 || run.status == 1) << "exit status " << run.status << " (124 and above: hung or killed by a signal)\n"
                                                    << run.err;
    if (run.status == 1) {
      EXPECT_NE(run.err.find("error 0x"), std::string::npos) << run.err;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Limits, ThreadShortageTest,
                         ::testing::Values(Shortage{"NoThreadAtAll", 4 << 20, 3 << 20}, Shortage{"AFewThreads", 256 << 10, 2 << 20}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
