// veyra-host under an address-space limit (ulimit -v) that leaves less and less room for
// threads (each wants its stack mapped), shared-memory blocks and the link's buffers:
// whatever cannot be had, every run ends on its own within its time, with exit status 0
// or 1 and, on failure, the host result code and a sentence. It never aborts (an
// exception out of a destructor, a thread that cannot start) and never waits for a task
// whose thread never started.
#include <gtest/gtest.h>

#include <string>

#include "HostRun.h"

namespace {

struct Shortage {
  const char* name;
  int kilobytes;  // the ulimit -v of the run
};

void PrintTo(const Shortage& s, std::ostream* out) { *out << s.name; }

class AddressSpaceShortageTest : public ::testing::TestWithParam<Shortage> {
 protected:
  hostrun::TestFolder folder;
};

TEST_P(AddressSpaceShortageTest, ARunEndsWithAStatusAndASentence) {
#if defined(VEYRA_SANITIZED) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer maps far more address space than any limit of this test leaves";
#endif
  const Shortage& s = GetParam();
  const std::string project = folder.Write("clip.splx", R"({"application": "Splica", "sources": [
    {"id": "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10", "name": "HD", "duration": 10, "frameRate": 24,
     "frame": {"x": 0, "y": 0, "width": 1920, "height": 1080},
     "audio": {"sampleRate": 48000, "channels": [100, 101], "tones": [440, 660]}}]})");
  for (const std::string& command : {"frames " + project + " --frames 0:8 --threads 8 --out " + folder.Quoted("out"),
                                    "audio " + project + " --seconds 2 --out " + folder.Quoted("sound.wav")}) {
    SCOPED_TRACE(command);
    const auto run = hostrun::RunShell("ulimit -v " + std::to_string(s.kilobytes) + " && " + hostrun::TestTransportSetting() +
                                       "timeout -s KILL 60 '" VEYRA_HOST_BINARY "' " + command);
    ASSERT_TRUE(run.status == 0 || run.status == 1) << "exit status " << run.status << " (124 and above: hung or killed by a signal)\n"
                                                    << run.err;
    if (run.status == 1) {
      EXPECT_NE(run.err.find("error 0x"), std::string::npos) << run.err;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Limits, AddressSpaceShortageTest,
                         ::testing::Values(Shortage{"MiB250", 250000}, Shortage{"MiB300", 300000}, Shortage{"MiB400", 400000},
                                           Shortage{"MiB700", 700000}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
