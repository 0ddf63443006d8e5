// veyra-host frames with a list of frames and a manifest, driven as a user would: any
// list is written in the order asked (each frame once, files named by index), random
// lists are reproducible by seed, bad lists name their entry, and `--check` renders a
// manifest's frames again in any order and names each frame that differs.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "HostRun.h"
#include "OutputFiles.h"

namespace {

namespace fs = std::filesystem;
using hostrun::RunHost;

// Pads the index to six digits, so 300 gives "frame-000300.png"; ExpectFiles opens the tool's
// output by this name, so both must follow one pattern. The longest 64-bit number takes 20
// characters, which with the 10 around it and the closing zero still fits in 32.
std::string FrameFile(std::int64_t index) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(index));
  return name;
}

// Parses one JSON value per line, in file order. A line that is not JSON throws and fails the
// calling test, while a file that cannot be opened gives an empty vector, so callers must compare
// the content or the count.
std::vector<nlohmann::json> ReadManifest(const fs::path& path) {
  std::ifstream file(path);
  std::vector<nlohmann::json> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

// Keeps the manifest's order, so comparing the result with a list also checks the order of
// writing. A line without an "index" throws.
std::vector<std::int64_t> Indices(const std::vector<nlohmann::json>& manifest) {
  std::vector<std::int64_t> indices;
  for (const auto& line : manifest) indices.push_back(line.at("index").get<std::int64_t>());
  return indices;
}

// The search goes on one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class HostFrameListTest : public ::testing::Test {
 protected:
  // The order of the sources matters: a run without --source takes the first, "Main Cut", and the
  // tests count on that. "Long" has 200000 * 24 = 4800000 frames, just enough to exceed the limit
  // of 4194304 that the TooManyFrames case expects.
  void SetUp() override {
    // 20 s at 24 frames per second (480 frames), a short clip of another source, and a
    // clip longer than a run may ask for at once.
    mFolder.Write("cut.splx", R"({"application": "Splica", "sources": [
      {"id": "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10", "name": "Main Cut", "duration": 20, "frameRate": 24,
       "frame": {"x": 0, "y": 0, "width": 160, "height": 90}},
      {"id": "9a2b3c4d-5e6f-4a1b-8c2d-3e4f5a6b7c8d", "name": "Titles", "duration": 20, "frameRate": 24,
       "frame": {"x": 0, "y": 0, "width": 160, "height": 90}},
      {"id": "0b1c2d3e-4f50-4617-8293-a4b5c6d7e8f9", "name": "Long", "duration": 200000, "frameRate": 24,
       "frame": {"x": 0, "y": 0, "width": 16, "height": 16}}]})");
  }
  std::string Project() const { return mFolder.Quoted("cut.splx"); }
  hostrun::RunResult Frames(const std::string& arguments) const { return RunHost("frames " + Project() + " " + arguments); }
  // Writes frames of the list with a manifest into `out`; answers the manifest's indices.
  std::vector<std::int64_t> WriteList(const std::string& list, const std::string& extra, const std::string& out) const {
    // The single quotes keep a list with blanks or tabs in it one argument. The manifest goes
    // beside the output folder, not into it, because ExpectFiles counts the files in that folder.
    const auto run = Frames("--frames '" + list + "' " + extra + " --manifest " + mFolder.Quoted(out + ".jsonl") +
                            " --out " + mFolder.Quoted(out));
    // A fatal ASSERT cannot be used in a function that returns a value, so a failed run is
    // recorded here and the manifest is read all the same; the caller's comparison then works on
    // whatever was written.
    EXPECT_EQ(run.status, 0) << list << "\n" << run.err;
    return Indices(ReadManifest(mFolder / (out + ".jsonl")));
  }
  // Every frame of the list has its file, coded with its index, and no other file is there.
  void ExpectFiles(const std::string& out, const std::vector<std::int64_t>& indices) const {
    // Counting the files and then opening one per index together prove that nothing else was
    // written. This holds only for distinct indices: one given twice would make the expected count
    // too high.
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(mFolder / out)) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, indices.size());
    for (const std::int64_t index : indices) {
      SCOPED_TRACE(index);
      // The index is read back from the picture itself, so a file with the right name but another
      // frame's picture fails.
      EXPECT_EQ(outputfiles::ReadPng(mFolder / out / FrameFile(index)).CodedIndex(), index);
    }
  }

  hostrun::TestFolder mFolder;
};

struct ListCase {
  const char* name;
  const char* list;
  std::vector<std::int64_t> frames;  // in the order asked, each once
};

// GoogleTest finds this overload by the argument's type and shows the case's name in its messages,
// in place of a dump of the struct's bytes.
void PrintTo(const ListCase& c, std::ostream* out) { *out << c.name; }

// The fixture already derives from Test, so only the parameter interface is added. That way the
// parameterized tests share the project and helpers of the plain ones.
class HostFrameListOrderTest : public HostFrameListTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(HostFrameListOrderTest, FramesAreWrittenOnceEachInTheOrderAsked) {
  const ListCase& c = GetParam();
  // One thread, and eight asking ahead, deliver the same list.
  for (const char* extra : {"", "--threads 8 --async"}) {
    SCOPED_TRACE(extra);
    // The empty first setting starts with the closing zero, so the two runs write to "run" and
    // "run-threads". In one shared folder the second run could pass on files the first had left.
    const std::string out = std::string("run") + (extra[0] ? "-threads" : "");
    EXPECT_EQ(WriteList(c.list, extra, out), c.frames);
    ExpectFiles(out, c.frames);
  }
}

// Ranges leave out their end, so 10:14 is 10 to 13, and a frame asked for again keeps its first
// place. In "476:end,0,478:" both open ranges run to frame 479; the second adds nothing, because
// 478 and 479 came with the first.
INSTANTIATE_TEST_SUITE_P(
    Lists, HostFrameListOrderTest,
    ::testing::Values(ListCase{"Backward", "7,3,300,2", {7, 3, 300, 2}},
                      ListCase{"RangesAndFrames", "10:14,5,0:3", {10, 11, 12, 13, 5, 0, 1, 2}},
                      ListCase{"Repeats", "2:5,3,3,4,2", {2, 3, 4}},
                      ListCase{"ToTheEnd", "476:end,0,478:", {476, 477, 478, 479, 0}},
                      ListCase{"SpacedOut", " 9 , 1\t4 ", {9, 1, 4}},
                      ListCase{"LastFrame", "479", {479}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostFrameListTest, ARandomListIsDistinctJumpsBackAndComesAgainWithItsSeed) {
  // The form is random:COUNT:SEED. The second run has the same seed but eight threads, so equal
  // lists show that the order hangs on the seed and not on which thread finishes first.
  const auto first = WriteList("random:40:7", "--size 16x16", "first");
  const auto again = WriteList("random:40:7", "--size 16x16 --threads 8", "again");
  const auto other = WriteList("random:40:8", "--size 16x16", "other");
  ASSERT_EQ(first.size(), 40u);
  EXPECT_EQ(again, first);
  EXPECT_NE(other, first);
  // A set drops repeats, so it holds 40 entries only if all 40 drawn frames differ.
  EXPECT_EQ(std::set<std::int64_t>(first.begin(), first.end()).size(), 40u);
  EXPECT_FALSE(std::is_sorted(first.begin(), first.end())) << "no backward jump";
  for (const std::int64_t index : first) EXPECT_LT(index, 480);
  ExpectFiles("first", first);

  // Without a seed the run names the seed it drew; with it the list comes again.
  const auto drawn = Frames("--frames random:25 --size 16x16 --manifest " + mFolder.Quoted("drawn.jsonl") +
                            " --out " + mFolder.Quoted("drawn"));
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  const std::string mark = "drawn with the seed ";
  const auto at = drawn.err.find(mark);
  ASSERT_NE(at, std::string::npos) << drawn.err;
  // The seed is the text between the mark and the next space. With the mark (20 characters) at 10
  // and the space at 34, the length is 34 - 10 - 20 = 4. If no space follows, substr stops at the
  // end of the text.
  const std::string seed = drawn.err.substr(at + mark.size(), drawn.err.find(' ', at + mark.size()) - at - mark.size());
  // The seed is passed back exactly as printed, so this also checks that the printed form is one
  // the list parser takes.
  EXPECT_EQ(WriteList("random:25:" + seed, "--size 16x16", "redrawn"), Indices(ReadManifest(mFolder / "drawn.jsonl")));
}

TEST_F(HostFrameListTest, ARandomListOfTheWholeClipIsEveryFrameOnce) {
  // Asking for all 480 frames leaves the draw no spare ones, so a repeat would have to push
  // another frame out. After sorting, each place must hold its own index, which shows both a gap
  // and a repeat.
  auto frames = WriteList("random:480:1", "--size 16x16 --threads 4", "all");
  std::sort(frames.begin(), frames.end());
  for (std::int64_t index = 0; index < 480; ++index) ASSERT_EQ(frames[std::size_t(index)], index);
}

TEST_F(HostFrameListTest, RepeatedFramesAreWrittenOnceAndReportedOnce) {
  // Frame 3 is asked for three times by itself and once within 0:5, which makes 4; frame 4 twice
  // by itself and once in the range, which makes 3. Frames 0, 1 and 2 come once and so must not be
  // in the message.
  const auto run = Frames("--frames 3,3,4,3,0:5,4 --size 16x16 --manifest " + mFolder.Quoted("m.jsonl") + " --out " +
                          mFolder.Quoted("out"));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("wrote 5 frames"), std::string::npos) << run.out;
  EXPECT_EQ(Occurrences(run.err, "written once"), 1u) << run.err;
  EXPECT_NE(run.err.find("written once: 3 (4 times), 4 (3 times)\n"), std::string::npos) << run.err;
  EXPECT_EQ(Indices(ReadManifest(mFolder / "m.jsonl")), (std::vector<std::int64_t>{3, 4, 0, 1, 2}));
}

TEST_F(HostFrameListTest, AListOfAMillionEntriesFromAFileIsReadWhole) {
  // A million entries over ten frames, each frame written once.
  std::ostringstream list;
  // The values (i * 7) % 10 repeat 0, 7, 4, 1, 8, 5, 2, 9, 6, 3, so each frame is named 100000
  // times and the first ten entries fix the expected order. Every third entry or so ends in a
  // newline instead of a comma, so both separators are read.
  for (int i = 0; i < 1000000; ++i) list << (i * 7) % 10 << (i % 3 == 0 ? "\n" : ",");
  mFolder.Write("million.txt", list.str());
  const auto run = Frames("--frames @" + mFolder.Quoted("million.txt") + " --size 16x16 --manifest " +
                          mFolder.Quoted("m.jsonl") + " --out " + mFolder.Quoted("out"));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Indices(ReadManifest(mFolder / "m.jsonl")), (std::vector<std::int64_t>{0, 7, 4, 1, 8, 5, 2, 9, 6, 3}));
  EXPECT_NE(run.err.find("0 (100000 times)"), std::string::npos) << run.err;
}

// A list saved by an editor that begins UTF-8 with a byte order mark and ends lines in
// CR LF is read as typed; one saved as UTF-16 is refused, saying so.
TEST_F(HostFrameListTest, AListFileIsReadAsUTF8WithOrWithoutAByteOrderMark) {
  // The literal is split after the mark because a hex escape takes in every hex digit that
  // follows: written together, the 2 would become part of \xBF.
  mFolder.Write("marked.txt", "\xEF\xBB\xBF" "2,0:2\r\n");
  const auto run = Frames("--frames @" + mFolder.Quoted("marked.txt") + " --size 16x16 --manifest " +
                          mFolder.Quoted("m.jsonl") + " --out " + mFolder.Quoted("out"));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Indices(ReadManifest(mFolder / "m.jsonl")), (std::vector<std::int64_t>{2, 0, 1}));

  // This is "2,0" in little-endian UTF-16. The length of 8 is given because the text holds zero
  // bytes, at which a plain C string would end. The splits keep the digits out of the escapes
  // before them: \xFE would take in the 2, and \0 the 0.
  mFolder.Write("wide.txt", std::string("\xFF\xFE" "2\0,\0" "0\0", 8));
  const auto wide = Frames("--frames @" + mFolder.Quoted("wide.txt") + " --out " + mFolder.Quoted("none"));
  EXPECT_EQ(wide.status, 2);
  EXPECT_NE(wide.err.find("the list " + (mFolder / "wide.txt").string() + " is UTF-16 (starting with FF FE); write it as UTF-8 or ASCII"),
            std::string::npos)
      << wide.err;
  // The refusal has to come before the output folder is made.
  EXPECT_FALSE(fs::exists(mFolder / "none"));
}

struct BadListCase {
  const char* name;
  const char* arguments;  // after "frames PROJECT"
  // In these cases 2 stands for a request that is wrong in itself, whatever the clip, and 1 for a
  // well-formed list that the chosen clip or the frame limit cannot meet.
  int status;
  // A part of the expected message, looked for anywhere in standard error; a case may leave out
  // the entry number or the end of the sentence.
  const char* message;
};

void PrintTo(const BadListCase& c, std::ostream* out) { *out << c.name; }

class HostFrameListBadTest : public HostFrameListTest, public ::testing::WithParamInterface<BadListCase> {};

TEST_P(HostFrameListBadTest, TheEntryIsNamedAndNoFrameIsWritten) {
  const BadListCase& c = GetParam();
  // The folder "none" is never created by the test, so its absence afterwards shows that the whole
  // list was judged before any output began.
  const auto run = Frames(std::string(c.arguments) + " --out " + mFolder.Quoted("none"));
  EXPECT_EQ(run.status, c.status);
  EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(mFolder / "none"));
}

// Entries are counted from one, so in "1,9:4" the range is entry 2. Frame 480 is the first one
// past the end, since the last is 479. "Huge" does not fit in 64 bits and must be refused as no
// number rather than wrap round to some valid frame.
INSTANTIATE_TEST_SUITE_P(
    Lists, HostFrameListBadTest,
    ::testing::Values(
        BadListCase{"OnlyCommas", "--frames ,,", 2, "--frames needs a list of frames"},
        BadListCase{"Negative", "--frames 3,-4", 2, "entry 2 \"-4\" names a negative frame"},
        BadListCase{"NegativeEnd", "--frames 3:-4", 2, "entry 1 \"3:-4\" names a negative frame"},
        BadListCase{"Reversed", "--frames 1,9:4", 2, "entry 2 \"9:4\" names no frames"},
        BadListCase{"NotANumber", "--frames 1,two", 2, "entry 2 \"two\" is not a frame number"},
        BadListCase{"TwoColons", "--frames 1:2:3", 2, "entry 1 \"1:2:3\" has more than one ':'"},
        BadListCase{"Huge", "--frames 99999999999999999999", 2, "is not a frame number"},
        BadListCase{"RandomOfNothing", "--frames random:0", 2, "entry 1 \"random:0\" asks for no frames"},
        BadListCase{"RandomBadSeed", "--frames random:3:-1", 2, "has a seed that is not a whole number"},
        BadListCase{"PastTheEnd", "--frames 0:3,480", 1, "entry 2 \"480\" lies past the end of \"Main Cut\", whose frames are 0:480"},
        BadListCase{"RangePastTheEnd", "--frames 470:490", 1, "entry 1 \"470:490\" lies past the end"},
        BadListCase{"RandomPastTheClip", "--frames random:481:1", 1, "asks for more distinct frames than \"Main Cut\""},
        BadListCase{"TooManyFrames", "--source Long --frames 0:end", 1, "asks for more than 4194304 frames"},
        BadListCase{"MissingListFile", "--frames @/nonexistent/list.txt", 2, "no readable list at /nonexistent/list.txt"},
        BadListCase{"OrderWithoutCheck", "--frames 0:3 --order random", 2, "--order goes with --check"}),
    [](const auto& info) { return std::string(info.param.name); });

// Manifests: written in order, checked again in any order, and refused when they are not
// this clip's or not whole.
class HostManifestCheckTest : public HostFrameListTest {
 protected:
  void SetUp() override {
    // The base writes cut.splx, which the run on the next line needs.
    HostFrameListTest::SetUp();
    // The list gives 12 + 1 + 1 = 14 lines: places 0 to 11 hold the frames of the same number,
    // place 12 holds frame 300 and place 13 frame 17. The tests below rely on these places, and
    // messages count them from one. A failure here ends SetUp and the test body is not run.
    ASSERT_EQ(WriteList("0:12,300,17", "--size 64x36", "made").size(), 14u);
    std::ifstream file(mFolder / "made.jsonl");
    for (std::string line; std::getline(file, line);) mLines.push_back(line);
  }
  // Writes the lines (each with its newline) as a manifest and checks it.
  hostrun::RunResult Check(const std::vector<std::string>& lines, const std::string& extra = "") const {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return Frames("--check " + mFolder.Write("check.jsonl", text) + " " + extra);
  }
  // Changes the first match only, in the copy taken by value. If the text is not there, the
  // failure is recorded and the line comes back as it was, because replacing at npos would throw.
  static std::string Replaced(std::string line, const std::string& from, const std::string& to) {
    const auto at = line.find(from);
    EXPECT_NE(at, std::string::npos) << from << " in " << line;
    return at == std::string::npos ? line : line.replace(at, from.size(), to);
  }

  std::vector<std::string> mLines;
};

TEST_F(HostManifestCheckTest, EveryLineHoldsWhatWasAskedAndWhatCame) {
  const auto manifest = ReadManifest(mFolder / "made.jsonl");
  const nlohmann::json& line = manifest[12];  // frame 300 at 24 frames per second
  EXPECT_EQ(line.at("source"), "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10");
  EXPECT_EQ(line.at("index"), 300);
  // One frame is 705600000 / 24 = 29400000 ticks, so frame 300 starts at 8820000000. That is more
  // than 32 bits hold, hence the 64-bit factor.
  EXPECT_EQ(line.at("ticks"), std::int64_t(300) * (705600000 / 24));
  // 300 / 24 is 12.5 seconds, written as an exact fraction in lowest terms.
  EXPECT_EQ(line.at("seconds"), "25/2");
  // The source is 160 x 90, so 64 can only come from the --size given in SetUp. No quality was
  // asked for, so "high" is what the tool fills in.
  EXPECT_EQ(line.at("askedWidth"), 64);
  EXPECT_EQ(line.at("quality"), "high");
  EXPECT_EQ(line.at("width"), 64);
  EXPECT_EQ(line.at("height"), 36);
  EXPECT_EQ(line.at("pixelFormat"), "BGRA_8u");
  // Searching backwards from place 0 can match only at the very start, so this is a test for the
  // prefix. The prefix has 8 characters, and 64 bits take 16 hex digits.
  EXPECT_EQ(line.at("hash").get<std::string>().rfind("xxh3-64:", 0), 0u);
  EXPECT_EQ(line.at("hash").get<std::string>().size(), 8u + 16u);
  // Distinct frames, distinct identifiers and hashes.
  std::set<std::string> identifiers, hashes;
  for (const auto& each : manifest) {
    identifiers.insert(each.at("identifier").get<std::string>());
    hashes.insert(each.at("hash").get<std::string>());
  }
  EXPECT_EQ(identifiers.size(), manifest.size());
  EXPECT_EQ(hashes.size(), manifest.size());
}

TEST_F(HostManifestCheckTest, AManifestMatchesInEveryOrder) {
  // The manifest is checked as written, backwards, shuffled with a fixed seed and shuffled with a
  // drawn one, with and without threads and asking ahead; the result must not hang on any of
  // these.
  for (const char* extra : {"", "--order reverse --async", "--order random:3 --threads 8", "--order random --threads 8 --async"}) {
    SCOPED_TRACE(extra);
    const auto run = Check(mLines, extra);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("checked 14 frames of \"Main Cut\""), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("every frame matches"), std::string::npos) << run.out;
  }
}

TEST_F(HostManifestCheckTest, EachFrameThatDiffersIsNamed) {
  std::vector<std::string> lines = mLines;
  // Reads the file SetUp made, not the edited lines, so it still gives the true hashes after the
  // edits below.
  const auto hashOf = [&](std::size_t i) { return ReadManifest(mFolder / "made.jsonl")[i].at("hash").get<std::string>(); };
  // Frame 3's hash is well formed, so the line passes the manifest's own checks and only comparing
  // the rendered pixels can show the difference.
  lines[2] = Replaced(lines[2], hashOf(2), hashOf(3));
  // The quote before width keeps this from matching "askedWidth", which must stay 64 or the line
  // would be refused for asking for another size.
  lines[12] = Replaced(lines[12], "\"width\":64", "\"width\":65");
  const auto run = Check(lines, "--threads 8 --order random");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("frame 2 (line 3) differs: pixel hash " + hashOf(3) + " in the manifest, " + hashOf(2) + " now"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("frame 300 (line 13) differs: size 65x36 in the manifest, 64x36 now"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("2 of 14 frames differ from the manifest"), std::string::npos) << run.err;
  // The frames are expected in this order although the check itself ran in a random one.
  EXPECT_NE(run.err.find("frames 2, 300."), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find("every frame matches"), std::string::npos) << run.out;
}

struct BadManifestCase {
  const char* name;
  // A function rather than a text, because the table is built before any test runs, while the good
  // lines it edits exist only after SetUp.
  std::function<std::string(const std::vector<std::string>&)> text;
  const char* message;
};

void PrintTo(const BadManifestCase& c, std::ostream* out) { *out << c.name; }

class HostBadManifestTest : public HostManifestCheckTest, public ::testing::WithParamInterface<BadManifestCase> {};

TEST_P(HostBadManifestTest, IsRefusedWithTheLineAndWhy) {
  const auto run = Frames("--check " + mFolder.Write("bad.jsonl", GetParam().text(mLines)));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find("every frame matches"), std::string::npos) << run.out;
}

// Gives the last line its newline too; the cut-off case depends on a whole manifest ending in one.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

// The place i counts from zero, while the messages name line i + 1. The text to replace must be in
// the line: if it is not, replace throws and the test fails instead of checking an unedited
// manifest.
std::string EditedLine(const std::vector<std::string>& lines, std::size_t i, const std::string& from,
                       const std::string& to) {
  std::vector<std::string> edited = lines;
  edited[i].replace(edited[i].find(from), from.size(), to);
  return Joined(edited);
}

INSTANTIATE_TEST_SUITE_P(
    Manifests, HostBadManifestTest,
    ::testing::Values(
        BadManifestCase{"Empty", [](const auto&) { return std::string(); }, "names no frames"},
        BadManifestCase{"CutOff", [](const auto& l) { const std::string t = Joined(l); return t.substr(0, t.size() - 40); },
                        "ends within line 14 (a cut-off manifest?)"},
        BadManifestCase{"NotJson", [](const auto& l) { return Joined(l) + "frames\n"; }, "Line 15 of the manifest"},
        BadManifestCase{"MissingHash", [](const auto& l) { return EditedLine(l, 4, "\"hash\"", "\"hush\""); },
                        "Line 5 of the manifest"},
        BadManifestCase{"BadHash", [](const auto& l) { return EditedLine(l, 4, "xxh3-64:", "md5:"); },
                        "has a \"hash\" that is not xxh3-64:"},
        BadManifestCase{"NegativeIndex", [](const auto& l) { return EditedLine(l, 1, "\"index\":1", "\"index\":-1"); },
                        "has a \"index\" that is not a whole number"},
        BadManifestCase{"IndexMoved", [](const auto& l) { return EditedLine(l, 1, "\"index\":1", "\"index\":2"); },
                        "(line 2) puts frame 2 at 29400000 ticks"},
        BadManifestCase{"SecondsEdited", [](const auto& l) { return EditedLine(l, 1, "\"1/24\"", "\"1/25\""); },
                        "has \"seconds\" that are not its \"ticks\""},
        BadManifestCase{"PastTheEnd",
                        [](const auto& l) {
                          // Index, ticks and seconds change together so that the line still agrees
                          // with itself: 480 * 29400000 = 14112000000 ticks, and 480 / 24 = 20
                          // seconds. Only the comparison with the clip's length is left to refuse
                          // it.
                          return EditedLine(l, 1, "\"index\":1,\"ticks\":29400000,\"seconds\":\"1/24\"",
                                            "\"index\":480,\"ticks\":14112000000,\"seconds\":\"20/1\"");
                        },
                        "names frame 480, past the end of \"Main Cut\", whose frames are 0:480"},
        BadManifestCase{"OtherClip",
                        [](const auto& l) {
                          // This is the identifier of "Titles", a source that does exist in the
                          // project, so the line is refused for mixing sources and not for naming
                          // an unknown one.
                          return EditedLine(l, 3, "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10", "9a2b3c4d-5e6f-4a1b-8c2d-3e4f5a6b7c8d");
                        },
                        "(line 4) is of the source 9a2b3c4d-5e6f-4a1b-8c2d-3e4f5a6b7c8d, not of \"Main Cut\""},
        BadManifestCase{"TwoSizes", [](const auto& l) { return EditedLine(l, 6, "\"askedWidth\":64", "\"askedWidth\":32"); },
                        "(line 7) asks for another size or quality than line 1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostManifestCheckTest, AManifestOfAnotherSourceIsRefusedBeforeAnyRender) {
  // A --source given by the user decides the clip, even when the manifest names another that the
  // project also has.
  const auto run = RunHost("frames " + Project() + " --source Titles --check " + mFolder.Quoted("made.jsonl"));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("is of the source 6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10, not of \"Titles\""), std::string::npos)
      << run.err;
}

// A manifest names its source: without --source the check links that item, not the
// project's first.
TEST_F(HostManifestCheckTest, WithoutSourceTheManifestsSourceIsChecked) {
  // "Titles" is the project's second source, so a check that simply took the first one would
  // refuse this manifest.
  ASSERT_EQ(WriteList("0:4", "--source Titles --size 32x18", "titles").size(), 4u);
  const auto run = Frames("--check " + mFolder.Quoted("titles.jsonl"));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("checked 4 frames of \"Titles\" against "), std::string::npos) << run.out;
}

TEST_F(HostManifestCheckTest, CheckTakesItsRequestFromTheManifest) {
  // Each of these sets something the manifest already fixes, or asks for output that a check does
  // not write.
  for (const char* extra : {"--out x", "--frames 0:3", "--size 8x8", "--manifest m.jsonl"}) {
    SCOPED_TRACE(extra);
    const auto run = Frames("--check " + mFolder.Quoted("made.jsonl") + " " + extra);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("cannot go with it"), std::string::npos) << run.err;
  }
  // A manifest that is not there ends with 1, unlike a missing list file, which ends with 2 in the
  // bad lists above.
  EXPECT_EQ(Frames("--check " + mFolder.Quoted("missing.jsonl")).status, 1);
  EXPECT_EQ(Frames("--check " + mFolder.Quoted("made.jsonl") + " --order sideways").status, 2);
}

}  // namespace

namespace {

struct BudgetCase {
  const char* name;
  const char* setting;
  const char* message;  // on standard error
};

void PrintTo(const BudgetCase& c, std::ostream* out) { *out << c.name; }

class HostCacheBudgetTest : public HostFrameListTest, public ::testing::WithParamInterface<BudgetCase> {};

TEST_P(HostCacheBudgetTest, ASettingThatIsNotTakenIsNamedAndTheFramesAreRight) {
  // Frame 4 is named twice, by itself and in 4:6, so three files are expected: 4, 2 and 5. They
  // must be right whatever the cache is able to keep.
  const auto run = RunHost("frames " + Project() + " --frames 4,2,4:6 --size 16x16 --out " + mFolder.Quoted("out"),
                           std::string("VEYRA_FRAME_CACHE_MB=") + GetParam().setting);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
  ExpectFiles("out", {4, 2, 5});
}

// Zero is a valid setting and is only reported, without the word "warning". The other two cannot
// be used and are warned about, yet the run still succeeds.
INSTANTIATE_TEST_SUITE_P(
    Budgets, HostCacheBudgetTest,
    ::testing::Values(BudgetCase{"Zero", "0", "VEYRA_FRAME_CACHE_MB=0: the frame cache keeps no frames"},
                      BudgetCase{"MoreThanMemory", "999999999", "warning: VEYRA_FRAME_CACHE_MB=\"999999999\" is more than the"},
                      BudgetCase{"NotANumber", "lots", "warning: VEYRA_FRAME_CACHE_MB=\"lots\" is not a whole number of MiB"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The largest resident size of any waited-for child of this process so far, in bytes.
std::int64_t PeakChildResident() {
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  // Linux gives ru_maxrss in KiB, hence the factor. The value is the peak of the largest single
  // child, not a sum, and it never goes down.
  return std::int64_t(usage.ru_maxrss) * 1024;
}

class HostStreamingCacheTest : public HostFrameListTest {
 protected:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 360;
  // A frame takes 640 * 360 * 4 = 921600 bytes, so 120 of them come to 110592000, large enough to
  // stand out in the process's resident size.
  static constexpr int kFrames = 120;
  // The base's SetUp is not called, so there is no cut.splx here; Project, Frames and WriteList do
  // not work in this fixture, and Stream takes their place.
  void SetUp() override {
    mFolder.Write("wide.splx", R"({"application": "Splica", "sources": [
      {"id": "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10", "name": "Wide", "duration": 20, "frameRate": 24,
       "frame": {"x": 0, "y": 0, "width": )" + std::to_string(kWidth) + R"(, "height": )" + std::to_string(kHeight) + "}}]}");
  }
  hostrun::RunResult Stream(const std::string& extra, const std::string& out, const std::string& env = "") const {
    return RunHost("frames " + mFolder.Quoted("wide.splx") + " --frames 0:" + std::to_string(kFrames) + " " +
                       extra + " --out " + mFolder.Quoted(out),
                   env);
  }
};

// A run that asks for each frame once does not fill the cache with frames nobody reads
// again; a budget the user sets is kept. The frames' blocks are mapped in veyra-host, so
// its peak resident size shows what the cache kept.
TEST_F(HostStreamingCacheTest, AStreamingRunKeepsOnlyItsFramesInFlightUnlessABudgetIsSet) {
  // The small run must come first. The peak only rises, so after the run with the large cache both
  // readings would be the same; a heavier child earlier in this process would hide the difference
  // in the same way.
  const auto streaming = Stream("--threads 2", "small");
  ASSERT_EQ(streaming.status, 0) << streaming.err;
  const std::int64_t small = PeakChildResident();
  const auto kept = Stream("--threads 2", "kept", "VEYRA_FRAME_CACHE_MB=1024");
  ASSERT_EQ(kept.status, 0) << kept.err;
  const std::int64_t large = PeakChildResident();
  // Four bytes a pixel. The budget of 1024 MiB has room for all of these frames, so the second run
  // can keep every one.
  const std::int64_t cachedFrames = std::int64_t(kFrames) * kWidth * kHeight * 4;
  // Half of the frames' bytes, 55296000, is asked for instead of all, which leaves room for memory
  // that both runs use and for frames in flight in the first.
  EXPECT_GT(large - small, cachedFrames / 2)
      << "peak resident " << small << " bytes by default, " << large << " with a 1024 MiB cache";
}

// Frames started ahead are still in the small cache when their worker asks for them:
// each is rendered once.
TEST_F(HostStreamingCacheTest, FramesStartedAheadAreRenderedOnce) {
  // The trace setting makes the tool write a line for each render to standard error, where the
  // lines can be counted.
  const auto run = Stream("--threads 2 --async", "ahead", "VEYRA_TRACE=VeyraMedia:10");
  ASSERT_EQ(run.status, 0) << run.err;
  // More than 120 renders would mean that a frame had left the cache before its worker took it and
  // was rendered again. The message shows only the first 2000 characters of the long trace.
  EXPECT_EQ(Occurrences(run.err, "Rendering frame at time "), std::size_t(kFrames)) << run.err.substr(0, 2000);
}

}  // namespace
