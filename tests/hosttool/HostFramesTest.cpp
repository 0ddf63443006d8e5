// veyra-host frames driven as a user would, on a project file written as the format
// documentation describes: one PNG per frame named by its index, the frame-index code
// in pixel (0,0), the adjusted size, the contact sheet, and the failures it reports.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "CarriedRates.h"
#include "HostRun.h"
#include "OutputFiles.h"

namespace {

namespace fs = std::filesystem;

using hostrun::RunHost;

using outputfiles::Picture;
using outputfiles::ReadPng;

// googletest builds a new fixture object for each test, so each test gets its own mFolder member
// and SetUp writes the project again before the body runs. Tests that need another clip write a
// second project beside this one and leave cut.splx alone.
class HostFramesTest : public ::testing::Test {
 protected:
  // The numbers here fix what later tests expect. Main Cut has 20 x 24 = 480 frames, indices 0 to
  // 479, and Titles has 2 x 25 = 50, so its last index is 49. Main Cut stands first and is the
  // source the runs without --source are expected to use, so changing the order, a duration or a
  // rate breaks those expectations.
  void SetUp() override {
    // A sequence of 20 s at 24 frames per second, 640 x 360, and a shorter one.
    std::ofstream(mFolder / "cut.splx") << R"({"application": "Splica", "sources": [
      {"id": "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10", "name": "Main Cut", "duration": 20, "frameRate": 24,
       "frame": {"x": 0, "y": 0, "width": 640, "height": 360}},
      {"id": "9a2b3c4d-5e6f-4a1b-8c2d-3e4f5a6b7c8d", "name": "Titles", "duration": 2, "frameRate": 25,
       "frame": {"x": 0, "y": 0, "width": 320, "height": 240}}]})";
  }
  // The quotes are part of the command text handed to RunHost, so a folder path with spaces stays
  // one argument. Out does the same for output paths; code that opens the files itself uses the
  // bare mFolder path instead.
  std::string Project() const { return "'" + (mFolder / "cut.splx").string() + "'"; }
  std::string Out(const std::string& name) const { return "'" + (mFolder / name).string() + "'"; }

  hostrun::TestFolder mFolder;
};

TEST_F(HostFramesTest, WritesOneCodedPngPerFrameOfTheRange) {
  // The range is half open: 254:259 means frames 254 to 258, five in all. It runs across 255 and
  // 256, where an index kept in a single byte would wrap to 0.
  const auto result = RunHost("frames " + Project() + " --frames 254:259 --out " + Out("out"));
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("wrote 5 frames of \"Main Cut\" (640x360)"), std::string::npos) << result.out;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(mFolder / "out")) names.push_back(entry.path().filename());
  // directory_iterator gives entries in no set order, so the names are sorted before the
  // comparison. Comparing the whole listing also fails the test on an extra file, not just on a
  // missing one.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"frame-000254.png", "frame-000255.png", "frame-000256.png",
                                             "frame-000257.png", "frame-000258.png"}));
  for (std::int64_t index = 254; index < 259; ++index) {
    SCOPED_TRACE(index);
    // to_string does not pad, so the three zeros in the prefix give a six-digit name only because
    // each index here has three digits.
    const Picture picture = ReadPng(mFolder / "out" / ("frame-000" + std::to_string(index) + ".png"));
    ASSERT_EQ(picture.width, 640u);
    ASSERT_EQ(picture.height, 360u);
    EXPECT_EQ(picture.CodedIndex(), index);
  }
}

// One way of asking for the same twelve frames. The options are spliced unquoted into the command,
// so one string can hold several of them; width and height are the size the PNGs must have, which
// is not always the size asked for. The name becomes the test's suffix, so googletest allows only
// letters, digits and underscores in it.
struct RunCase {
  const char* name;
  const char* options;
  std::uint32_t width, height;
};

class HostFramesRunTest : public HostFramesTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(HostFramesRunTest, EveryWayOfAskingGivesTheSameFrames) {
  const RunCase& c = GetParam();
  const auto result = RunHost("frames " + Project() + " --frames 0:12 " + c.options + " --out " + Out("run"));
  ASSERT_EQ(result.status, 0) << result.err;
  // Each file's coded index is checked against its name, so with several threads or --async a
  // frame saved under another frame's name fails here even when all twelve files exist.
  for (std::int64_t index = 0; index < 12; ++index) {
    SCOPED_TRACE(index);
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(index));
    const Picture picture = ReadPng(mFolder / "run" / name);
    ASSERT_EQ(picture.width, c.width);
    ASSERT_EQ(picture.height, c.height);
    EXPECT_EQ(picture.CodedIndex(), index);
  }
}

// --size is a box that the clip is fitted into without changing its shape. For 320x320 the width
// allows a scale of 320/640 = 0.5 and the height 320/360 = 0.89; the smaller one wins and gives
// 320x180. A box larger than the clip does not enlarge it, so 3840x2160 still yields 640x360.
INSTANTIATE_TEST_SUITE_P(
    Options, HostFramesRunTest,
    ::testing::Values(RunCase{"Plain", "", 640, 360}, RunCase{"Threads", "--threads 4", 640, 360},
                      RunCase{"Async", "--async --threads 3", 640, 360},
                      RunCase{"SmallerSize", "--size 320x180 --quality draft", 320, 180},
                      RunCase{"SizeOfAnotherShape", "--size 320x320", 320, 180},
                      RunCase{"LargerThanTheClip", "--size 3840x2160", 640, 360}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostFramesTest, SourcesAreChosenByNameOrIdentifier) {
  for (const std::string source : {"Titles", "9a2b3c4d-5e6f-4a1b-8c2d-3e4f5a6b7c8d"}) {
    SCOPED_TRACE(source);
    const auto result =
        RunHost("frames " + Project() + " --source " + source + " --frames 49:50 --out " + Out("titles"));
    ASSERT_EQ(result.status, 0) << result.err;
    // Index 49 is the last frame of Titles but also exists in Main Cut, so the index alone would
    // not show which source was used. The width does: 320 here against 640 for Main Cut.
    const Picture picture = ReadPng(mFolder / "titles" / "frame-000049.png");
    EXPECT_EQ(picture.width, 320u);
    EXPECT_EQ(picture.CodedIndex(), 49);
  }
}

TEST_F(HostFramesTest, TheContactSheetHoldsAThumbnailPerFrame) {
  // The test never creates the sheets folder, so the run has to make the sheet's parent folder
  // itself.
  const auto result = RunHost("frames " + Project() + " --frames 0:12 --sheet " + Out("sheets/sheet.png") +
                              " --out " + Out("sheet-frames"));
  ASSERT_EQ(result.status, 0) << result.err;
  const Picture sheet = ReadPng(mFolder / "sheets" / "sheet.png");
  // Ten columns and two rows of 192 x 108 cells with 4-pixel gaps.
  EXPECT_EQ(sheet.width, 4u + 10u * 196u);
  // Each cell counts with the gap after it, 192 + 4 across and 108 + 4 down, and the leading 4 is
  // the gap before the first. Twelve frames fill one row of ten and put two in the next, so the
  // sheet is 1964 x 228.
  EXPECT_EQ(sheet.height, 4u + 2u * 112u);
}

// A frame smaller than a cell is enlarged to fill it, so that a tiny clip's sheet shows
// its frames (a 1 x 1 clip's was a grid of single dots).
TEST_F(HostFramesTest, ATinyClipsFramesFillTheirCells) {
  std::ofstream(mFolder / "dot.splx") << R"({"application": "Splica", "sources": [
      {"id": "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10", "name": "Dot", "duration": 1, "frameRate": 24,
       "frame": {"width": 1, "height": 1}}]})";
  const auto result = RunHost("frames '" + (mFolder / "dot.splx").string() + "' --frames 0:3 --sheet " +
                              Out("dot-sheet.png") + " --out " + Out("dots"));
  ASSERT_EQ(result.status, 0) << result.err;
  const Picture sheet = ReadPng(mFolder / "dot-sheet.png");
  // With fewer than ten frames the sheet is only as wide as its frames need: three columns, 4 + 3
  // x 196 = 592 pixels.
  ASSERT_EQ(sheet.width, 4u + 3u * 196u);
  for (std::uint32_t cell = 0; cell < 3; ++cell) {
    SCOPED_TRACE(cell);
    const Picture frame = ReadPng(mFolder / "dots" / ("frame-00000" + std::to_string(cell) + ".png"));
    // The comparisons below take the start of rgba as the frame's colour, which stands for the
    // whole row only when the frame is one pixel wide.
    ASSERT_EQ(frame.width, 1u);
    // The frame fills 108 x 108 at the middle of its cell: its edges and its centre.
    const std::uint32_t left = 4 + cell * 196 + 42;
    // The 42 in left is (192 - 108) / 2. For cell 1, left is 242, so the points are (242, 4),
    // (349, 111) and (296, 58): two opposite corners and the middle. Three bytes are compared, so
    // alpha is left out.
    for (const auto& [x, y] : {std::pair{left, 4u}, std::pair{left + 107, 4u + 107}, std::pair{left + 54, 4u + 54}})
      EXPECT_EQ(std::memcmp(sheet.Pixel(x, y), frame.rgba.data(), 3), 0) << x << "," << y;
    // The column just left of the square must differ from the frame's colour. This catches a frame
    // stretched over the full 192 pixels of the cell, which the three points above would accept.
    EXPECT_NE(std::memcmp(sheet.Pixel(left - 1, 4 + 54), frame.rgba.data(), 3), 0) << "the cell's edge stays";
  }
}

// In these cases status 2 goes with arguments that are wrong by themselves, and status 1 with a
// request that can only be judged against the project, such as a range past the clip's end or an
// unknown source. The message is a fragment looked for anywhere in the error output.
struct FailureCase {
  const char* name;
  std::string arguments;  // after "frames PROJECT"
  int status;
  const char* message;
};

class HostFramesFailureTest : public HostFramesTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(HostFramesFailureTest, ReportsTheFailureAndWritesNoFrames) {
  const FailureCase& c = GetParam();
  const auto result = RunHost("frames " + Project() + " " + c.arguments);
  EXPECT_EQ(result.status, c.status);
  EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  EXPECT_FALSE(fs::exists(mFolder / "none" / "frame-000000.png"));
}

// 4:4 is refused because a half-open range with equal ends holds no frame. 0:481 is well formed
// but asks for one frame more than the 480 of Main Cut, so it fails with status 1 and the message
// names the real range.
INSTANTIATE_TEST_SUITE_P(
    Inputs, HostFramesFailureTest,
    ::testing::Values(
        FailureCase{"NoRange", "--out none", 2, "--frames A:B is required"},
        FailureCase{"EmptyRange", "--frames 4:4 --out none", 2, "0 <= A < B"},
        FailureCase{"NotARange", "--frames 4-8 --out none", 2, "0 <= A < B"},
        FailureCase{"NegativeStart", "--frames -1:3 --out none", 2, "0 <= A < B"},
        FailureCase{"RangePastTheEnd", "--frames 0:481 --out none", 1, "whose frames are 0:480"},
        FailureCase{"ZeroSize", "--frames 0:1 --size 0x100 --out none", 2, "--size needs WxH"},
        FailureCase{"AbsurdSize", "--frames 0:1 --size 99999x100 --out none", 2, "--size needs WxH"},
        FailureCase{"UnknownQuality", "--frames 0:1 --quality best --out none", 2, "--quality needs"},
        FailureCase{"TooManyThreads", "--frames 0:1 --threads 1000 --out none", 2, "--threads needs"},
        FailureCase{"UnknownSource", "--frames 0:1 --source Nope --out none", 1, "no item named \"Nope\""},
        FailureCase{"NoOut", "--frames 0:1", 2, "--out DIR is required"}),
    [](const auto& info) { return std::string(info.param.name); });

// A manifest that cannot be made says why.
TEST_F(HostFramesTest, AManifestThatCannotBeWrittenSaysWhy) {
  // A folder already standing under the manifest's name makes opening it for writing fail,
  // whatever the user's permissions. Its parent exists, so the failure concerns the manifest file
  // and not a folder that could not be made.
  fs::create_directories(mFolder / "taken.jsonl");
  const auto result = RunHost("frames " + Project() + " --frames 0:1 --manifest " + Out("taken.jsonl") + " --out " +
                              Out("frames"));
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("Cannot write the manifest " + (mFolder / "taken.jsonl").string() + ": Is a directory."),
            std::string::npos)
      << result.err;
}

TEST_F(HostFramesTest, AMissingProjectIsReportedWithItsCode) {
  const auto result = RunHost("frames '" + (mFolder / "missing.splx").string() + "' --frames 0:1 --out " + Out("x"));
  EXPECT_EQ(result.status, 1);
  // This code differs from the 0xa00f0001 expected for a failed render or an unusable output
  // folder, so a caller can tell a missing project apart by the code alone.
  EXPECT_NE(result.err.find("0xa00f0003"), std::string::npos) << result.err;
}

TEST_F(HostFramesTest, AFrameTheServerCannotRenderStopsTheRunWithItsCode) {
  // The clip has 10 x 24 = 240 frames, so the range 0:20 is valid and the run can fail only
  // through the fault set on RenderVideo.
  std::ofstream(mFolder / "failing.splx") << R"({"application": "Splica", "sources": [
      {"id": "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10", "name": "Main Cut", "duration": 10, "frameRate": 24,
       "frame": {"x": 0, "y": 0, "width": 64, "height": 36}}],
      "faults": {"RenderVideo": {"status": -1, "skip": 3}}})";
  const auto result =
      RunHost("frames '" + (mFolder / "failing.splx").string() + "' --frames 0:20 --threads 1 --out " + Out("failing"));
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("error 0xa00f0001"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("could not be rendered"), std::string::npos) << result.err;
  // A frame finished before the failure stays on disk; the run stops without removing what it has
  // already written.
  EXPECT_TRUE(fs::exists(mFolder / "failing" / "frame-000000.png"));
}

// veyra-host frames at every allowed rate: the first, middle and last frames of long
// clips carry their own index, and a range one past the last frame names the clip's
// frames by the documented count.
class HostFramesRateTest : public HostFramesTest, public ::testing::WithParamInterface<carriedrates::RateCase> {
 protected:
  // Six digits is the least width, not a limit: a longer index makes a longer name. Even the
  // longest 64-bit value fits the buffer, with 6 + 20 + 4 characters and the terminator.
  std::string FrameName(std::int64_t index) const {
    char name[40];
    std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(index));
    return name;
  }
};

TEST_P(HostFramesRateTest, EveryFrameIsTheFrameAskedFor) {
  const carriedrates::RateCase& c = GetParam();
  std::ofstream(mFolder / "rate.splx") << carriedrates::Project(c);
  const std::string project = "'" + (mFolder / "rate.splx").string() + "'";
  const std::int64_t middle = c.frames / 2;
  // For a clip of 480 frames the ranges are 0:2, 240:241 and 478:480. The min and max keep them
  // inside very short clips: with a single frame all three become 0:1.
  for (const auto& [first, end] : std::vector<std::pair<std::int64_t, std::int64_t>>{
           {0, std::min<std::int64_t>(2, c.frames)}, {middle, middle + 1}, {std::max<std::int64_t>(0, c.frames - 2), c.frames}}) {
    const std::string range = std::to_string(first) + ":" + std::to_string(end);
    SCOPED_TRACE(range);
    const auto result = RunHost("frames " + project + " --frames " + range + " --out " + Out("rate"));
    ASSERT_EQ(result.status, 0) << result.err;
    for (std::int64_t index = first; index < end; ++index) {
      // The expected value is what carriedrates::Coded makes of the index, not the bare index the
      // other tests compare with.
      EXPECT_EQ(ReadPng(mFolder / "rate" / FrameName(index)).CodedIndex(), carriedrates::Coded(index)) << index;
    }
  }
  // The range starts on the last real frame and ends one past it, 479:481 for 480 frames, so only
  // its end is wrong. The run must refuse it as a whole rather than shorten it.
  const std::string past = std::to_string(c.frames - 1) + ":" + std::to_string(c.frames + 1);
  const auto result = RunHost("frames " + project + " --frames " + past + " --out " + Out("past"));
  EXPECT_EQ(result.status, 1);
  // The closing full stop ends the number, so an expected 0:480 does not match a message that says
  // 0:4800.
  EXPECT_NE(result.err.find("whose frames are 0:" + std::to_string(c.frames) + "."), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(AllowedRange, HostFramesRateTest, ::testing::ValuesIn(carriedrates::kRateCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --size is a box also for an interlaced clip, whose frames have an even height: the tool
// asks for a size whose answer fits the box; only a box one row high gets two rows.
TEST_F(HostFramesTest, AnInterlacedClipsFramesFitTheAskedBox) {
  std::ofstream(mFolder / "interlaced.splx") << R"({"application": "Splica", "sources": [
      {"id": "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10", "name": "Fields", "duration": 2, "frameRate": 25, "fieldType": 1,
       "frame": {"x": 0, "y": 0, "width": 720, "height": 480}}]})";
  // The clip is 3:2. A box 67 high allows only 66 even rows, and 66 x 1.5 gives width 99; 479
  // likewise drops to 478 and 717. For 100x100 the width is the limit: 66.67 rows come out as 68,
  // which still fits the box. 1x1 is the exception that exceeds its box.
  const struct {
    const char* size;
    std::uint32_t width, height;
  } cases[] = {{"1000x67", 99, 66}, {"100x100", 100, 68}, {"720x479", 717, 478}, {"720x480", 720, 480}, {"1x1", 1, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    // Each case writes to a folder named after its size, so the picture read back cannot come from
    // an earlier case.
    const auto result = RunHost("frames '" + (mFolder / "interlaced.splx").string() + "' --frames 3:4 --size " +
                                c.size + " --out " + Out(c.size));
    ASSERT_EQ(result.status, 0) << result.err;
    const Picture picture = ReadPng(mFolder / c.size / "frame-000003.png");
    EXPECT_EQ(picture.width, c.width);
    EXPECT_EQ(picture.height, c.height);
    EXPECT_EQ(picture.CodedIndex(), 3);
  }
}

// The folders a run writes into are checked before the import: a file where --out,
// --sheet or --manifest needs a folder fails at once, before the project is opened.
TEST_F(HostFramesTest, OutFoldersAreCheckedBeforeTheImport) {
  std::ofstream(mFolder / "taken") << "a file";
  const std::string taken = (mFolder / "taken").string();
  // The plain file is met in four ways: as the output folder itself, as a parent of it, and as the
  // parent of the sheet and of the manifest. In the last two --out is usable, so the error must
  // come from the other option.
  for (const std::string& options : {"--out " + Out("taken"), "--out " + Out("taken/sub"),
                                     "--sheet " + Out("taken/sheet.png") + " --out " + Out("ok"),
                                     "--manifest " + Out("taken/m.jsonl") + " --out " + Out("ok")}) {
    SCOPED_TRACE(options);
    const auto result = RunHost("frames " + Project() + " --frames 0:1 " + options);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("veyra-host frames: error 0xa00f0001: Cannot make the folder "), std::string::npos)
        << result.err;
    // The message has to name the file that stands in the way, even when the folder asked for lies
    // below it, as with taken/sub.
    EXPECT_NE(result.err.find(": " + taken + " is not a folder."), std::string::npos) << result.err;
    // Progress lines share the error output, so the absence of the opening line shows that the
    // check came first.
    EXPECT_EQ(result.err.find("progress: Opening"), std::string::npos) << "checked after the import: " << result.err;
  }
  // The runs with a bad --sheet or --manifest also named ok as their output folder; failing must
  // not leave it behind.
  EXPECT_FALSE(fs::exists(mFolder / "ok"));
}

}  // namespace
