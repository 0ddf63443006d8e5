// The plug-in's trace lines: format, category and level, and the cached enablement.
#include <gtest/gtest.h>

#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "host/TraceLine.h"

namespace {

// Counts how often it is written, to show that disabled lines are not built.
struct Counted {
  int* writes;
};
std::ostream& operator<<(std::ostream& out, const Counted& c) {
  ++*c.writes;
  return out << "counted";
}

class TraceLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nuvcore::debug::SetTraceToStandardError(false);
    mSink = nuvcore::debug::AddTraceSink([this](std::string_view line) {
      std::lock_guard lock(mMutex);
      mLines.emplace_back(line);
    });
  }
  void TearDown() override {
    nuvcore::debug::RemoveTraceSink(mSink);
    nuvcore::debug::SetTraceLevel("VeyraMedia", -1);
  }
  std::vector<std::string> Lines() {
    std::lock_guard lock(mMutex);
    return mLines;
  }
  static void Emit(int level, const char* message, int value) {
    if (level == 10) VEYRA_TRACE_LINE(10, message, value);
    if (level == 0) VEYRA_TRACE_LINE(0, message, value);
  }

  std::mutex mMutex;
  std::vector<std::string> mLines;
  int mSink = 0;
};

TEST_F(TraceLineTest, EnabledLineHasTheFormatOfThePlugIn) {
  nuvcore::debug::SetTraceLevel("VeyraMedia", 10);
  VEYRA_TRACE_LINE(10, "Rendering frame at time ", 1234);
  std::ostringstream expected;
  expected << '<' << nuvcore::threads::GetCurrentThreadID() << "> <VeyraMedia> <10> Rendering frame at time 1234\r\n";
  EXPECT_EQ(Lines(), std::vector<std::string>{expected.str()});
}

TEST_F(TraceLineTest, DisabledLineIsNeitherWrittenNorBuilt) {
  int writes = 0;
  VEYRA_TRACE_LINE(10, "Audio reset to position: ", Counted{&writes});
  nuvcore::debug::SetTraceLevel("VeyraMedia", 0);
  VEYRA_TRACE_LINE(10, "Audio reset to position: ", Counted{&writes});
  EXPECT_EQ(writes, 0);
  EXPECT_TRUE(Lines().empty());
}

TEST_F(TraceLineTest, SiteFollowsChangesOfTheEnabledLevels) {
  Emit(10, "first ", 1);
  nuvcore::debug::SetTraceLevel("VeyraMedia", 10);
  Emit(10, "second ", 2);
  Emit(0, "failure ", 3);
  nuvcore::debug::SetTraceLevel("VeyraMedia", 0);
  Emit(10, "third ", 4);
  Emit(0, "failure ", 5);
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("<10> second 2\r\n"), std::string::npos);
  EXPECT_NE(lines[1].find("<0> failure 3\r\n"), std::string::npos);
  EXPECT_NE(lines[2].find("<0> failure 5\r\n"), std::string::npos);
}

TEST_F(TraceLineTest, OtherCategoriesDoNotEnableThePlugInsLines) {
  nuvcore::debug::SetTraceLevel("Other", 10);
  VEYRA_TRACE_LINE(0, "failure ", 1);
  nuvcore::debug::SetTraceLevel("Other", -1);
  EXPECT_TRUE(Lines().empty());
}

}  // namespace
