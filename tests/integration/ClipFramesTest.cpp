// A new user's frames: `veyra-host frames` on hand-written link project files of every
// application writes one PNG per frame whose pixel (0,0) codes the frame index, shows the
// documented colour bars and grey ramp in every native pixel format, keeps the clip's
// shape at an asked size, knows each clip's frame count, retries a failing render and
// reports one that keeps failing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "HandWrittenProjects.h"
#include "NewUserSession.h"

namespace {

namespace fs = std::filesystem;
using integrationtest::Picture;
using integrationtest::ProjectFolder;
using integrationtest::ReadPng;
using integrationtest::RunHost;

std::string FrameFile(std::int64_t index) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(index));
  return name;
}

struct FramesCase {
  const char* name;
  const char* file;
  const char* contents;
  const char* options;  // selection and host kind
  const char* clipName;
  int first;
  int end;
  const char* extra;  // size, threads
  std::uint32_t width;
  std::uint32_t height;
};

void PrintTo(const FramesCase& c, std::ostream* out) { *out << c.name; }

// 8-bit BGRA written with properties other than the usual ones: the same pixels.
constexpr const char* kBgraOtherProperties = R"~({"application": "Splica", "sources": [
  {"id": "11111111-2222-4333-8444-555555555555", "name": "Plain", "duration": 2,
   "frame": {"width": 320, "height": 180}, "pixelFormats": [{"fourcc": "BGRA", "properties": 1}]}]})~";

const FramesCase kFramesCases[] = {
    // Across the index byte boundary at 256, so green carries bits 8 to 15.
    {"SplicaBgraAcrossByte", "edit.splx", integrationtest::kSplicaProject, "", "Main Edit", 254, 258, "", 1280, 720},
    {"SplicaLastFramesSmall", "edit.splx", integrationtest::kSplicaProject, "", "Main Edit", 2997, 3000,
     "--size 64x36", 64, 36},
    {"SplicaAsyncThreads", "edit.splx", integrationtest::kSplicaProject, "", "Main Edit", 250, 262,
     "--size 160x90 --threads 4 --async", 160, 90},
    {"SplicaArgbByName", "edit.splx", integrationtest::kSplicaProject, "--source 'Titles (silent)'",
     "Titles (silent)", 97, 100, "--threads 3", 320, 240},
    {"VitrelFloat", "comp.vtp", integrationtest::kVitrelProject, "", "Comp 1", 57, 60, "--async", 640, 360},
    {"RastelDocument", "poster.rzd", integrationtest::kRastelDocument, "--host-kind 8", "Poster", 0, 1, "", 800, 600},
    {"GlimraByIdentifier", "photos.qmcat", integrationtest::kGlimraCatalog,
     "--host-kind 11 --source e0e0e0e0-0000-4000-8000-000000000004", "Mountain", 28, 30, "--quality draft", 300, 400},
    {"FinalCutXml", "cut.xml", integrationtest::kFinalCutXml, "--host-kind 11", "Rough Cut", 298, 300, "", 720, 480},
    {"BgraOtherProperties", "plain.splx", kBgraOtherProperties, "", "Plain", 40, 43, "", 320, 180},
};

// The 75% colour bars across the upper two thirds, as RGB.
constexpr std::uint8_t kBars[7][3] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                                      {191, 0, 191},   {191, 0, 0},   {0, 0, 191}};

void ExpectBarsAndRamp(const Picture& picture) {
  const std::uint32_t y = picture.height / 2;
  for (int bar = 0; bar < 7; ++bar) {
    SCOPED_TRACE(bar);
    const std::uint8_t* pixel = picture.Pixel(std::uint32_t((bar + 0.5) * picture.width / 7), y);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(pixel[c], kBars[bar][c], 1);
  }
  const std::uint8_t* left = picture.Pixel(0, picture.height - 1);
  const std::uint8_t* right = picture.Pixel(picture.width - 1, picture.height - 1);
  EXPECT_LT(left[0], 16);
  EXPECT_GT(right[0], 239);
}

class ClipFramesTest : public ::testing::TestWithParam<FramesCase> {
 protected:
  ProjectFolder folder;
};

TEST_P(ClipFramesTest, PixelZeroCodesTheFrameIndex) {
  const FramesCase& c = GetParam();
  const std::string project = folder.Write(c.file, c.contents);
  const auto run = RunHost("frames " + project + " " + c.options + " --frames " + std::to_string(c.first) + ":" +
                           std::to_string(c.end) + " " + c.extra + " --out " + folder.Quoted("frames"));
  ASSERT_EQ(run.status, 0) << run.err;
  const int count = c.end - c.first;
  EXPECT_EQ(run.out, "wrote " + std::to_string(count) + (count == 1 ? " frame" : " frames") + " of \"" + c.clipName +
                         "\" (" + std::to_string(c.width) + "x" + std::to_string(c.height) + ") to " +
                         (folder / "frames").string() + "\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder / "frames"), fs::directory_iterator()), count);
  for (int index = c.first; index < c.end; ++index) {
    SCOPED_TRACE(index);
    const Picture picture = ReadPng(folder / "frames" / FrameFile(index));
    ASSERT_EQ(picture.width, c.width);
    ASSERT_EQ(picture.height, c.height);
    EXPECT_EQ(picture.CodedIndex(), index);
    EXPECT_EQ(picture.rgba[3], 255);
    if (c.width >= 160) ExpectBarsAndRamp(picture);
  }
}

INSTANTIATE_TEST_SUITE_P(HandWritten, ClipFramesTest, ::testing::ValuesIn(kFramesCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each clip's frame count, told by the run just past its end: the frames that start
// before the clip's end, so 2.5 s at 24000/1001 has 60.
TEST(ClipFrameCount, RunPastTheEndNamesTheClipsFrames) {
  ProjectFolder folder;
  const struct {
    const char* file;
    const char* contents;
    const char* options;
    const char* name;
    int frames;
  } cases[] = {
      {"edit.splx", integrationtest::kSplicaProject, "", "Main Edit", 3000},
      {"edit.splx", integrationtest::kSplicaProject, "--source 'Titles (silent)'", "Titles (silent)", 100},
      {"comp.vtp", integrationtest::kVitrelProject, "", "Comp 1", 60},
      {"poster.rzd", integrationtest::kRastelDocument, "", "Poster", 1},
      {"photos.qmcat", integrationtest::kGlimraCatalog, "--source Mountain", "Mountain", 30},
      {"cut.xml", integrationtest::kFinalCutXml, "", "Rough Cut", 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string project = folder.Write(c.file, c.contents);
    const std::string out = folder.Quoted("frames");
    const std::string last = std::to_string(c.frames - 1) + ":" + std::to_string(c.frames);
    EXPECT_EQ(RunHost("frames " + project + " " + c.options + " --frames " + last + " --size 16x16 --out " + out).status,
              0);
    EXPECT_TRUE(fs::exists(folder / "frames" / FrameFile(c.frames - 1)));

    const std::string past = std::to_string(c.frames - 1) + ":" + std::to_string(c.frames + 1);
    const auto run = RunHost("frames " + project + " " + c.options + " --frames " + past + " --out " + out);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("veyra-host frames: error 0xa00f0001: The --frames entry 1 \"" + past +
                           "\" lies past the end of \"" + c.name + "\", whose frames are 0:" +
                           std::to_string(c.frames) + "."),
              std::string::npos)
        << run.err;
    fs::remove_all(folder / "frames");
  }
}

// --size is a box: the frame keeps the clip's shape, fits in it and never grows past the
// clip's own size.
TEST(ClipFrameSize, FitsTheAskedBoxKeepingTheShape) {
  ProjectFolder folder;
  const std::string project = folder.Write("edit.splx", integrationtest::kSplicaProject);
  const struct {
    const char* size;
    std::uint32_t width;
    std::uint32_t height;
  } cases[] = {
      {"100x100", 100, 75}, {"1000x10", 13, 10}, {"640x480", 320, 240}, {"32768x32768", 320, 240}, {"1x1", 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const auto run = RunHost("frames " + project + " --source 'Titles (silent)' --frames 7:8 --size " + c.size +
                             " --out " + folder.Quoted(c.size));
    ASSERT_EQ(run.status, 0) << run.err;
    const Picture picture = ReadPng(folder / c.size / FrameFile(7));
    EXPECT_EQ(picture.width, c.width);
    EXPECT_EQ(picture.height, c.height);
    EXPECT_EQ(picture.CodedIndex(), 7);
  }
}

// The contact sheet: rows of up to ten 192 x 108 cells with 4-pixel gaps, its folder
// made when missing.
TEST(ClipContactSheet, RowsOfTenCells) {
  ProjectFolder folder;
  const std::string project = folder.Write("edit.splx", integrationtest::kSplicaProject);
  const struct {
    int frames;
    std::uint32_t width;
    std::uint32_t height;
  } cases[] = {{1, 200, 116}, {3, 592, 116}, {10, 1964, 116}, {12, 1964, 228}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frames);
    const fs::path sheet = folder / ("sheets-" + std::to_string(c.frames)) / "sheet.png";
    const auto run = RunHost("frames " + project + " --source 'Titles (silent)' --frames 0:" +
                             std::to_string(c.frames) + " --size 32x24 --sheet '" + sheet.string() + "' --out " +
                             folder.Quoted("frames"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("wrote the contact sheet " + sheet.string() + "\n"), std::string::npos) << run.out;
    const Picture picture = ReadPng(sheet);
    EXPECT_EQ(picture.width, c.width);
    EXPECT_EQ(picture.height, c.height);
  }
}

// A one-source project whose server misbehaves as `faults` says.
std::string FaultyProject(const std::string& faults, const std::string& frame = "{\"width\": 64, \"height\": 36}") {
  return R"~({"application": "Splica", "sources": [{"id": "11111111-2222-4333-8444-555555555555", "name": "F",
    "duration": 2, "frame": )~" +
         frame + "}], \"faults\": " + faults + "}";
}

// A render that fails a few times is asked again and the run completes; one that keeps
// failing stops the run with its frame named, and the frames before it stay.
TEST(ClipFrameFailures, RetriedThenReported) {
  ProjectFolder folder;
  const struct {
    const char* name;
    const char* faults;
    const char* options;
    int status;
    int written;
    const char* message;
  } cases[] = {
      // One thread where the rows name which frame a counted call renders.
      {"two failures", R"~({"RenderVideo": {"status": -1, "times": 2}})~", "--threads 1", 0, 3, ""},
      {"two empty answers", R"~({"RenderVideo": {"empty": true, "times": 2}})~", "--async", 0, 3, ""},
      {"late answers", R"~({"RenderVideo": {"delayMs": 50}})~", "--threads 3", 0, 3, ""},
      {"every call fails", R"~({"RenderVideo": {"status": -1}})~", "--threads 1", 1, 0,
       "veyra-host frames: error 0xa00f0001: Frame 0 of \"F\" could not be rendered."},
      {"fails from the third call", R"~({"RenderVideo": {"status": -1, "skip": 2}})~", "--threads 1", 1, 2,
       "veyra-host frames: error 0xa00f0001: Frame 2 of \"F\" could not be rendered."},
      {"no video renderer", R"~({"GetVideoRenderer": {"status": -1}})~", "--threads 1", 1, 0,
       "veyra-host frames: error 0xa00f0001: Frame 0 of \"F\" could not be rendered."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder / "frames");
    const std::string project = folder.Write("faulty.splx", FaultyProject(c.faults));
    const auto run =
        RunHost("frames " + project + " --frames 0:3 " + c.options + " --out " + folder.Quoted("frames"));
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    for (int index = 0; index < 3; ++index)
      EXPECT_EQ(fs::exists(folder / "frames" / FrameFile(index)), index < c.written) << index;
  }
}

// A frame past the 1 GiB block limit (16384 x 16384 in 32-bit float) is refused, not
// attempted; the same clip at a small asked size renders.
TEST(ClipFrameFailures, FrameOverTheBlockLimitRefused) {
  ProjectFolder folder;
  const std::string project = folder.Write(
      "huge.splx", R"~({"application": "Splica", "sources": [{"id": "11111111-2222-4333-8444-555555555555",
        "name": "Huge", "duration": 1, "frame": {"width": 16384, "height": 16384}, "pixelFormats": ["BGRF"]}]})~");
  const auto refused = RunHost("frames " + project + " --frames 0:1 --out " + folder.Quoted("full"));
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("veyra-host frames: error 0xa00f0001: Frame 0 of \"Huge\" could not be rendered."),
            std::string::npos)
      << refused.err;
  EXPECT_FALSE(fs::exists(folder / "full" / FrameFile(0)));

  const auto small = RunHost("frames " + project + " --frames 0:1 --size 100x100 --out " + folder.Quoted("small"));
  ASSERT_EQ(small.status, 0) << small.err;
  const Picture picture = ReadPng(folder / "small" / FrameFile(0));
  EXPECT_EQ(picture.width, 100u);
  EXPECT_EQ(picture.CodedIndex(), 0);
}

}  // namespace
