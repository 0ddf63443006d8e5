// The one trace line format: "<Category> <level> text\r\n", written only while the
// category's level is enabled, and a prefix that readers of the lines match.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "nuvcore/debug/Trace.h"

namespace {

class Lines {
 public:
  Lines() {
    nuvcore::debug::SetTraceToStandardError(false);
    mSink = nuvcore::debug::AddTraceSink([this](std::string_view line) {
      std::lock_guard lock(mMutex);
      mLines.emplace_back(line);
    });
  }
  ~Lines() {
    nuvcore::debug::RemoveTraceSink(mSink);
    nuvcore::debug::SetTraceLevel("TraceLineTest", -1);
  }
  std::vector<std::string> Get() {
    std::lock_guard lock(mMutex);
    return mLines;
  }

 private:
  std::mutex mMutex;
  std::vector<std::string> mLines;
  int mSink = 0;
};

TEST(TraceLineTest, WritesTheLineOnlyWhileItsLevelIsEnabled) {
  Lines lines;
  nuvcore::debug::TraceLine("TraceLineTest", 0, "not yet enabled");
  nuvcore::debug::SetTraceLevel("TraceLineTest", 3);
  nuvcore::debug::TraceLine("TraceLineTest", 3, "a frame at 1/24 s");
  nuvcore::debug::TraceLine("TraceLineTest", 4, "above the level");
  nuvcore::debug::TraceLine("TraceLineTest", 0, "");
  EXPECT_EQ(lines.Get(), (std::vector<std::string>{"<TraceLineTest> <3> a frame at 1/24 s\r\n", "<TraceLineTest> <0> \r\n"}));
  EXPECT_EQ(nuvcore::debug::TraceLinePrefix("TraceLineTest", 12), "<TraceLineTest> <12> ");
}

}  // namespace
