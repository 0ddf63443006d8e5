// The host kit's frames ahead, on a clip the plug-in imports as a loaded module's host
// does: frames come in order with their codes, each rendered once even with the frame
// cache holding nothing (the threads hold them); a restart keeps what it can and plays
// from its new frame; an interrupt makes a waiting Take come back empty; a failing
// frame fails at its own turn; and going away while renders hang cancels them instead
// of waiting for them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "ClipReader.h"
#include "FramesAhead.h"
#include "HostError.h"
#include "HostRun.h"
#include "Pixa/SharedVideoFrameCache.h"
#include "TraceCapture.h"

namespace {

using veyrahost::ClipReader;
using veyrahost::FramesAhead;

constexpr nuvmediatypes::PixelFormat kBgra = nuvmediatypes::kPixelFormat_BGRA_8u;

std::string Project(const std::string& faults) {
  return R"({"application": "Splica", "sources": [{"id": "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10",
    "name": "Clip", "duration": 2, "frameRate": 25, "frame": {"width": 64, "height": 36}}], "faults": )" +
         faults + "}";
}

std::int64_t CodeOf(const FramesAhead::Frame& frame) {
  const std::uint8_t* bgra = frame->GetPixels();
  return std::int64_t(bgra[0]) | std::int64_t(bgra[1]) << 8 | std::int64_t(bgra[2]) << 16;
}

class FramesAheadTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("VEYRA_PLUGIN", VEYRA_PLUGIN_LIBRARY, 1); }
  ClipReader Open(const std::string& faults = "{}") {
    folder.Write("clip.splx", Project(faults));
    return ClipReader((folder / "clip.splx").string(), std::nullopt, std::nullopt);
  }
  hostrun::TestFolder folder;
};

TEST_F(FramesAheadTest, FramesComeInOrderAndEachIsRenderedOnceWithNothingCached) {
  const ClipReader clip = Open();
  Pixa::SharedVideoFrameCache& cache = Pixa::SharedVideoFrameCache::Instance();
  const std::size_t budget = cache.GetStats().budgetBytes;
  cache.SetBudget(0);
  const testtrace::TraceCapture trace({{"VeyraMedia", 10}}, testtrace::TraceCapture::StandardError::Silence);
  {
    FramesAhead ahead(clip, 4);
    ahead.Restart(0, 50, kBgra);
    for (std::int64_t index = 0; index < 50; ++index) {
      const FramesAhead::Frame frame = ahead.Take(index);
      ASSERT_TRUE(frame) << "frame " << index;
      EXPECT_EQ(CodeOf(frame), index);
    }
  }
  cache.SetBudget(budget);
  std::size_t renders = 0;
  for (const std::string& line : trace.Lines()) renders += line.find("Rendering frame") != std::string::npos;
  EXPECT_EQ(renders, 50u);
}

TEST_F(FramesAheadTest, ARestartPlaysFromItsFrameAndAnInterruptEndsAWait) {
  const ClipReader clip = Open();
  FramesAhead ahead(clip, 4);
  ahead.Restart(0, 50, kBgra);
  ASSERT_TRUE(ahead.Take(0));
  EXPECT_FALSE(ahead.Take(5)) << "not the next frame of the run";
  ahead.Restart(40, 45, kBgra);
  for (std::int64_t index = 40; index < 45; ++index) {
    const FramesAhead::Frame frame = ahead.Take(index);
    ASSERT_TRUE(frame) << "frame " << index;
    EXPECT_EQ(CodeOf(frame), index);
  }
  // The run is over: a Take waits until interrupted.
  std::jthread interrupter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ahead.Interrupt();
  });
  EXPECT_FALSE(ahead.Take(45));
  EXPECT_FALSE(ahead.Take(45)) << "interrupted until the next restart";
  ahead.Restart(3, 5, kBgra);
  const FramesAhead::Frame frame = ahead.Take(3);
  ASSERT_TRUE(frame);
  EXPECT_EQ(CodeOf(frame), 3);
}

TEST_F(FramesAheadTest, AFrameThatFailsFailsAtItsTurn) {
  // Every render after the first three fails (each frame is asked for three times).
  const ClipReader clip = Open(R"({"RenderVideo": {"status": -1, "skip": 3}})");
  FramesAhead ahead(clip, 1);
  ahead.Restart(0, 50, kBgra);
  std::int64_t index = 0;
  try {
    for (; index < 50; ++index) ASSERT_TRUE(ahead.Take(index));
    FAIL() << "every frame came";
  } catch (const veyrahost::HostError& error) {
    EXPECT_EQ(index, 3);
    EXPECT_NE(std::string(error.what()).find("Frame 3 of \"Clip\" could not be rendered"), std::string::npos)
        << error.what();
  }
}

TEST_F(FramesAheadTest, GoingAwayCancelsRendersThatHang) {
  const ClipReader clip = Open(R"({"RenderVideo": {"delayMs": 60000}})");
  const auto start = std::chrono::steady_clock::now();
  {
    FramesAhead ahead(clip, 8);
    ahead.Restart(0, 50, kBgra);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30))
      << "the renders were waited for instead of cancelled";
}

}  // namespace
