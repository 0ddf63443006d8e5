// veyra-host frames under a small open-file limit (ulimit -n 256): more small frames than
// the frame cache keeps entries (8,192; with a budget of 1 GiB), and more 1080p frames
// than a cache of 128 MiB holds, are all written, since a cached frame keeps no
// descriptor and the cache bounds its entries as well as its bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "NewUserSession.h"

namespace {

namespace fs = std::filesystem;
using integrationtest::ProjectFolder;

struct LimitCase {
  const char* name;
  const char* options;
  std::int64_t frames;
  const char* cacheMegabytes;
};

// Thumbnails: past the cache's entry bound, with a budget that holds them all by their
// bytes, so that the entries bound it; each cached frame would hold a descriptor of 256
// if it kept one. 1080p: about 15 fit in 128 MiB, so most are let go again (a budget of
// 1 GiB and 300 frames spent seconds encoding PNG files to show the same).
constexpr std::int64_t kThumbnails = 10000;
constexpr std::int64_t kFullHDFrames = 48;

void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

class OpenFileLimitTest : public ::testing::TestWithParam<LimitCase> {
 protected:
  ProjectFolder folder;
};

TEST_P(OpenFileLimitTest, EveryFrameIsWrittenUnderTwoHundredAndFiftySixOpenFiles) {
  const LimitCase& c = GetParam();
  const std::string project = folder.Write("limit.splx", R"({"application": "Splica", "sources": [
    {"id": "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10", "name": "Thumbs", "duration": 1000, "frameRate": 24,
     "frame": {"x": 0, "y": 0, "width": 64, "height": 36}},
    {"id": "9a2b3c4d-5e6f-4a1b-8c2d-3e4f5a6b7c8d", "name": "HD", "duration": 100, "frameRate": 24,
     "frame": {"x": 0, "y": 0, "width": 1920, "height": 1080}}]})");
  const auto run = hostrun::RunShell("ulimit -n 256 && VEYRA_FRAME_CACHE_MB=" + std::string(c.cacheMegabytes) +
                                     " timeout 300 '" VEYRA_HOST_BINARY "' frames " + project + " " + c.options + " --frames 0:" +
                                     std::to_string(c.frames) + " --threads 8 --out " + folder.Quoted("out"));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("wrote " + std::to_string(c.frames) + " frames"), std::string::npos) << run.out;
  std::int64_t files = 0;
  for (const auto& entry : fs::directory_iterator(folder / "out")) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, c.frames);
}

INSTANTIATE_TEST_SUITE_P(Runs, OpenFileLimitTest,
                         ::testing::Values(LimitCase{"Thumbnails", "", kThumbnails, "1024"},
                                           LimitCase{"FullHD", "--source HD", kFullHDFrames, "128"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
