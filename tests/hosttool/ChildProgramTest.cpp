// Running another program to its end, as the demo runs veyra-sample-media: how it ended,
// what it said on either stream, and nothing of the host's open files reaching it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ChildProgram.h"
#include "HostError.h"

namespace {

using veyrahost::ChildResult;
using veyrahost::RunChildProgram;

// One way for a child to end, with the exact result expected of it; name becomes the test's
// suffix, so it must be unique and hold only letters and digits.
struct Ending {
  const char* name;
  const char* script;  // run by /bin/sh -c
  bool exitedZero;
  const char* ending;
  const char* output;
};

class ChildProgramTest : public ::testing::TestWithParam<Ending> {};

TEST_P(ChildProgramTest, SaysHowItEndedAndWhatItSaid) {
  const ChildResult result = RunChildProgram("/bin/sh", {"-c", GetParam().script});
  EXPECT_EQ(result.exitedZero, GetParam().exitedZero);
  EXPECT_EQ(result.ending, GetParam().ending);
  // Compared whole, newlines included: "out\nerr\n" holds only if both streams land in one string
  // in the order written.
  EXPECT_EQ(result.output, GetParam().output);
}

// In Killed, $$ is the shell's own process ID, so the shell itself dies by the signal and has no
// exit status to report.
INSTANTIATE_TEST_SUITE_P(
    Endings, ChildProgramTest,
    ::testing::Values(Ending{"Written", "echo written", true, "exit status 0", "written\n"},
                      Ending{"BothStreams", "echo out; echo err >&2; exit 1", false, "exit status 1", "out\nerr\n"},
                      Ending{"Killed", "kill -9 $$", false, "killed by signal 9 (Killed)", ""}),
    [](const ::testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

TEST(ChildProgram, NoOpenFileOfTheHostReachesIt) {
  // With O_CLOEXEC the descriptor would vanish at exec by itself, and the test would pass whatever
  // RunChildProgram did.
  const int inherited = ::open("/dev/null", O_RDONLY);  // not close-on-exec
  ASSERT_GE(inherited, 0);
  const std::string fd = std::to_string(inherited);
  // The descriptor stays open in the host until the child has ended, so "closed" can only describe
  // the child's side.
  const ChildResult result = RunChildProgram("/bin/sh", {"-c", "if [ -e /proc/self/fd/" + fd + " ]; then echo open; else echo closed; fi"});
  ::close(inherited);
  EXPECT_EQ(result.output, "closed\n");
}

TEST(ChildProgram, AProgramThatCannotBeStartedIsAnErrorNamingIt) {
  try {
    RunChildProgram("/nonexistent/veyra-sample-media", {});
    // Reached only when nothing was thrown; FAIL records the failure and returns.
    FAIL() << "no error";
  } catch (const veyrahost::HostError& error) {
    EXPECT_NE(std::string(error.what()).find("/nonexistent/veyra-sample-media cannot be started"), std::string::npos) << error.what();
  }
}

}  // namespace
