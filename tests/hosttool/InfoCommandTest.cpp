// veyra-host info driven as a user would: every bundled example, project files written
// from docs/ alone, the source selection, the JSON form, the progress lines, and the
// result codes of bad input.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "HostRun.h"

namespace {

using hostrun::RunHost;
using hostrun::RunResult;

// The argument string given to RunHost holds the whole command tail, so the single quotes keep a
// path with spaces in it as one argument.
std::string Example(const std::string& name) { return std::string("'") + VEYRA_EXAMPLES_DIR + "/" + name + "'"; }

// Runs info with --json added after the caller's arguments, so callers may append options such as
// --source to the project path. The status check is an EXPECT because a GoogleTest ASSERT can only
// be used in a function that returns void; a failed run is therefore recorded and parsing still
// goes ahead.
nlohmann::json InfoJSON(const std::string& arguments) {
  const RunResult result = RunHost("info " + arguments + " --json");
  EXPECT_EQ(result.status, 0) << result.err;
  // The last argument turns parse exceptions off. Output that is not JSON gives a discarded value,
  // for which is_object() is false, and indexing that value by key would throw. This is why some
  // callers assert is_object() before they read members.
  return nlohmann::json::parse(result.out, nullptr, false);
}

// GoogleTest constructs a new fixture object for each test, so every test works through its own
// TestFolder. Two tests write a damaged.splx, for example, and neither depends on the other having
// run.
class InfoCommand : public ::testing::Test {
 protected:
  hostrun::TestFolder folder;
};

TEST_F(InfoCommand, PrintsEveryPropertyOfTheSplicaSequence) {
  const RunResult result = RunHost("info " + Example("edit.splx"));
  ASSERT_EQ(result.status, 0) << result.err;
  // Each line is searched for on its own, so the order of the properties is not checked. The
  // leading spaces pin the column layout, and the closing line feed makes sure that nothing
  // follows the value.
  for (const char* line : {"Sequence 01/edit.splx\n", "  name                Sequence 01\n",
                           "  duration            10 s\n", "  frame rate          24000/1001 (23.976 frames/s)\n",
                           "  frame size          1920 x 1080\n", "  pixel aspect ratio  1/1\n",
                           "  field type          0 (progressive)\n", "  start               3600 s\n",
                           "  work in             0 s\n", "  work out            8 s\n", "  drop frame          no\n",
                           "  alpha matte colour  #000000\n", "  audio               yes\n",
                           "  sample rate         48000 Hz\n", "  channels            2 (labels 100 101)\n"}) {
    EXPECT_NE(result.out.find(line), std::string::npos) << line << result.out;
  }
  // Only the labels are looked for here. The file path, for one, depends on where the examples
  // directory lies.
  for (const char* label : {"file path", "content identifier", "document identifier", "XMP size"}) {
    EXPECT_NE(result.out.find(std::string("  ") + label), std::string::npos) << label;
  }
}

TEST_F(InfoCommand, JSONHoldsTheSamePropertiesAsMembers) {
  const auto json = InfoJSON(Example("edit.splx"));
  // The value is const, and operator[] on a const JSON object does not add a missing key, so every
  // member read below has to be in the output.
  ASSERT_TRUE(json.is_object());
  EXPECT_EQ(json["name"], "Sequence 01");
  EXPECT_EQ(json["displayName"], "Sequence 01/edit.splx");
  EXPECT_EQ(json["duration"], 10.0);
  // The rate is a fraction, 24000/1001 or about 23.976, so it is compared with a tolerance, unlike
  // the values below that a double holds exactly.
  EXPECT_NEAR(json["frameRate"].get<double>(), 24000.0 / 1001.0, 1e-9);
  EXPECT_EQ(json["width"], 1920);
  EXPECT_EQ(json["height"], 1080);
  EXPECT_EQ(json["hasAudio"], true);
  EXPECT_EQ(json["sampleRate"], 48000.0);
  EXPECT_EQ(json["channels"], 2);
  EXPECT_EQ(json["channelLayout"], nlohmann::json::array({100, 101}));
  EXPECT_EQ(json["start"], 3600.0);
  EXPECT_EQ(json["workIn"], 0.0);
  EXPECT_EQ(json["workOut"], 8.0);
  EXPECT_EQ(json["dropFrame"], false);
  EXPECT_EQ(json["fieldType"], 0);
  EXPECT_EQ(json["pixelAspectRatio"], nlohmann::json::array({1, 1}));
  // An identifier in its usual text form is 32 hexadecimal digits and 4 hyphens, which makes 36
  // characters.
  EXPECT_EQ(json["contentIdentifier"].get<std::string>().size(), 36u);
  EXPECT_EQ(json["documentIdentifier"].get<std::string>().size(), 36u);
  EXPECT_GT(json["xmpSize"].get<int>(), 0);
}

// The frame size is that of the frames a host gets, which `frames` writes: an interlaced
// item of odd height has frames a row taller; the item's own size is said beside it.
TEST_F(InfoCommand, TheFrameSizeIsTheFramesAndTheItemsOwnIsSaid) {
  // The first item has the odd height 487 and field type 1, so its frames grow by one row to 488.
  // The second has the even height 486 and field type 2 and must stay as it is. The first item is
  // the one info shows when no --source is given.
  const std::string project = folder.Write("ntsc.splx", R"({"application": "Splica", "sources": [
      {"id": "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10", "name": "NTSC", "duration": 1, "frameRate": "30000/1001",
       "frame": {"width": 720, "height": 487}, "fieldType": 1},
      {"id": "9a2b3c4d-5e6f-4a1b-8c2d-3e4f5a6b7c8d", "name": "Even", "duration": 1,
       "frame": {"width": 720, "height": 486}, "fieldType": 2}]})");
  const RunResult text = RunHost("info " + project);
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("  frame size          720 x 488 (the item's is 720 x 487; an interlaced frame has an even "
                          "number of rows)\n"),
            std::string::npos)
      << text.out;
  const nlohmann::json json = InfoJSON(project);
  EXPECT_EQ(json["width"], 720);
  EXPECT_EQ(json["height"], 488);
  EXPECT_EQ(json["itemHeight"], 487);
  // Frame 0 is really written here, so the 488 rows that info states are compared with what the
  // frames command reports for the same project.
  const RunResult frames = RunHost("frames " + project + " --frames 0 --out " + folder.Quoted("ntsc"));
  ASSERT_EQ(frames.status, 0) << frames.err;
  EXPECT_NE(frames.out.find("(720x488)"), std::string::npos) << frames.out;

  const nlohmann::json even = InfoJSON(project + " --source Even");
  EXPECT_EQ(even["height"], 486);
  EXPECT_EQ(even["itemHeight"], 486);
  const RunResult evenText = RunHost("info " + project + " --source Even");
  // The line feed straight after 486 proves that the remark about the item's own size is left out
  // when both sizes agree.
  EXPECT_NE(evenText.out.find("  frame size          720 x 486\n"), std::string::npos) << evenText.out;
}

TEST_F(InfoCommand, OpensEveryBundledExample) {
  const struct {
    const char* file;
    const char* name;
  } examples[] = {{"edit.splx", "Sequence 01"},
                  {"composition.vtp", "Main Comp"},
                  {"cut.xml", "Rough Cut"},
                  {"poster.rzd", "Poster"},
                  {"photos.qmcat", "Harbour at dusk"}};
  for (const auto& example : examples) {
    SCOPED_TRACE(example.file);
    const auto json = InfoJSON(Example(example.file));
    // ASSERT returns from the whole test, so an example that gives no JSON object ends the loop
    // and the examples after it are not tried.
    ASSERT_TRUE(json.is_object());
    EXPECT_EQ(json["name"], example.name);
    EXPECT_GT(json["duration"].get<double>(), 0.0);
  }
}

// The first call has no --source and must give the first item. The second picks by name, in quotes
// because the name holds a space and brackets. The third picks the same item as the second by its
// identifier.
TEST_F(InfoCommand, SourceIsChosenByIdentifierOrNameElseTheFirst) {
  EXPECT_EQ(InfoJSON(Example("edit.splx"))["name"], "Sequence 01");
  EXPECT_EQ(InfoJSON(Example("edit.splx") + " --source 'Titles (silent)'")["name"], "Titles (silent)");
  const auto byID = InfoJSON(Example("edit.splx") + " --source 9A2B3C4D-5E6F-4A1B-8C2D-3E4F5A6B7C8D");
  EXPECT_EQ(byID["name"], "Titles (silent)");
  EXPECT_EQ(byID["hasAudio"], false);
  // A silent item reports zero channels along with hasAudio false; the member is still present.
  EXPECT_EQ(byID["channels"], 0);
}

TEST_F(InfoCommand, ShowsTheProgressOfTheImport) {
  const RunResult result = RunHost("info " + Example("edit.splx"));
  ASSERT_EQ(result.status, 0) << result.err;
  // Progress goes to standard error, which leaves standard output free for the JSON that InfoJSON
  // parses.
  EXPECT_NE(result.err.find("progress: "), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("edit.splx"), std::string::npos) << result.err;
}

TEST_F(InfoCommand, ProjectWrittenFromTheDocsQuickStartOpens) {
  // The item gives only an identifier, a name and a duration. The 30 frames per second, the 1920 x
  // 1080 size and the missing audio expected below are thus the defaults for fields left out, and
  // a change to a default has to be made here too.
  const auto project = folder.Write("edit.splx",
                             "{\n  \"application\": \"Splica\",\n  \"sources\": [\n    {\"id\": "
                             "\"6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10\", \"name\": \"Sequence 01\", \"duration\": 10}\n"
                             "  ]\n}\n");
  const auto json = InfoJSON(project);
  EXPECT_EQ(json["duration"], 10.0);
  EXPECT_EQ(json["frameRate"], 30.0);
  EXPECT_EQ(json["width"], 1920);
  EXPECT_EQ(json["height"], 1080);
  EXPECT_EQ(json["hasAudio"], false);
}

TEST_F(InfoCommand, WorksInEveryHostKind) {
  for (const char* kind : {"1", "5", "8", "11"}) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(InfoJSON(Example("composition.vtp") + " --host-kind " + kind)["name"], "Main Comp");
  }
}

TEST_F(InfoCommand, BadInputGivesTheResultCodeAndASentence) {
  // The folder carries a project extension, so its name alone would pass for a project file and
  // the failure has to come from it being a directory.
  std::filesystem::create_directories(folder.Path() / "folder.splx");
  const std::string directory = folder.Quoted("folder.splx");
  const std::string notes = folder.Write("notes.txt", "not a project");
  const std::string empty = folder.Write("empty.splx", "{\"application\": \"Splica\", \"sources\": []}");
  // The extension and the outer structure are those of a project, but the item's id is a number
  // where the other projects have a string.
  const std::string damaged = folder.Write("damaged.splx", "{\"application\": \"Splica\", \"sources\": [{\"id\": 1}]}");
  const std::string faulty =
      folder.Write("faulty.splx", "{\"application\": \"Splica\", \"sources\": [{\"id\": "
                                  "\"6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10\", \"duration\": 1}], \"faults\": {\"GetSource\": "
                                  "{\"status\": -8}}}");
  // Status 1 goes with an error code, for a project or item that cannot be opened; status 2 goes
  // with a plain sentence, for a wrong command line. A message that ends right after the code, as
  // for the directory, checks the code alone and leaves the wording free.
  const struct {
    const char* name;
    std::string arguments;
    int status;
    std::string message;
  } cases[] = {
      {"missing file", "info " + folder.Quoted("missing.splx"), 1, "error 0xa00f0003: There is no project file"},
      {"directory", "info " + directory, 1, "error 0xa00f0003: "},
      {"empty path", "info ''", 1, "error 0xa00f0003: "},
      {"no known kind", "info " + notes, 1, "error 0xa00f0001: "},
      {"unknown identifier", "info " + Example("edit.splx") + " --source 0badf00d-0000-4000-8000-000000000001", 1,
       "error 0xa00703e9: The project has no item with the identifier"},
      {"unknown name", "info " + Example("edit.splx") + " --source Nope", 1,
       "error 0xa00703e9: The project has no item named \"Nope\" (it has \"Sequence 01\", \"Titles (silent)\")."},
      {"no items", "info " + empty, 1, "error 0xa00703e9: The project"},
      {"damaged project", "info " + damaged, 1, "error 0xa00703e9: The render server could not open"},
      {"server fault", "info " + faulty, 1, "error 0xa00703e9: "},
      {"no project", "info", 2, "info takes one project file"},
      {"two projects", "info " + notes + " " + notes, 2, "info takes one project file"},
      {"unknown option", "info " + notes + " --colour", 2, "unknown option --colour"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult result = RunHost(c.arguments);
    EXPECT_EQ(result.status, c.status);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    // A failed run must leave standard output empty, so a caller that reads it never takes part of
    // a result for a whole one.
    EXPECT_TRUE(result.out.empty()) << result.out;
  }
}

// `types` lists what the host's import dialog offers in a host kind; the plug-in still
// imports every known project kind in every host kind.
TEST_F(InfoCommand, ImportsKindsTheHostKindDoesNotList) {
  const RunResult types = RunHost("types --host-kind 1");
  ASSERT_EQ(types.status, 0) << types.err;
  for (const char* example : {"composition.vtp", "poster.rzd", "photos.qmcat", "cut.xml"}) {
    SCOPED_TRACE(example);
    // For composition.vtp this gives ".vtp", so the list is searched for "*.vtp", which must be
    // absent while info on the same file succeeds.
    const std::string pattern = std::filesystem::path(example).extension().string();
    EXPECT_EQ(types.out.find("*" + pattern), std::string::npos) << types.out;
    const RunResult info = RunHost("info " + Example(example) + " --host-kind 1");
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("  name  "), std::string::npos) << info.out;
  }
}

// Trace lines on standard error keep the trace line format's CR LF; the tool's own lines
// end in a line feed.
TEST_F(InfoCommand, TraceLinesEndInCarriageReturnLineFeed) {
  const std::string damaged =
      folder.Write("damaged.splx", R"({"application": "Splica", "sources": [{"id": 1}]})");
  // The second argument sets an environment variable for this run. The failing project yields a
  // trace line and the tool's own error line in one output, so both endings can be compared.
  const RunResult result = RunHost("info " + damaged, "VEYRA_TRACE=VeyraRenderServer:0");
  ASSERT_EQ(result.status, 1);
  const auto trace = result.err.find("<VeyraRenderServer> <0> ");
  ASSERT_NE(trace, std::string::npos) << result.err;
  const auto end = result.err.find('\n', trace);
  ASSERT_NE(end, std::string::npos);
  // The index end is that of the line feed, so the character before it is the carriage return.
  EXPECT_EQ(result.err[end - 1], '\r') << result.err.substr(trace, end - trace);
  const auto error = result.err.find("veyra-host info: error ");
  ASSERT_NE(error, std::string::npos) << result.err;
  const auto errorEnd = result.err.find('\n', error);
  ASSERT_NE(errorEnd, std::string::npos);
  EXPECT_NE(result.err[errorEnd - 1], '\r');
}

TEST_F(InfoCommand, DemoPrintsTheInfoOfEveryExample) {
  const RunResult result = RunHost("demo --out " + folder.Quoted("demo"));
  ASSERT_EQ(result.status, 0) << result.err;
  // The headings for cut.xml and poster.rzd stop after the item name, so these two would also
  // match if more text followed on the line.
  for (const char* heading : {"composition.vtp: Main Comp/composition.vtp", "cut.xml: Rough Cut",
                              "edit.splx: Sequence 01/edit.splx", "photos.qmcat: Harbour at dusk/photos.qmcat",
                              "poster.rzd: Poster"}) {
    EXPECT_NE(result.out.find(heading), std::string::npos) << heading << "\n" << result.out;
  }
}

// The demo on a folder of the user's own files (VEYRA_EXAMPLES): a file that cannot be
// linked is reported with its code, the tour goes on to its end, and the run then fails
// naming the files it could not link.
TEST_F(InfoCommand, TheDemoReportsABadFileAndGoesOn) {
  std::filesystem::create_directories(folder / "mine");
  std::filesystem::copy_file(std::string(VEYRA_EXAMPLES_DIR) + "/edit.splx", folder / "mine" / "edit.splx");
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // tool starts. A lone brace under a known extension gives 0xa00703e9, while the .txt file below
  // gives 0xa00f0001 as a file of no known kind.
  std::ofstream(folder / "mine" / "broken.splx") << "{";
  std::ofstream(folder / "mine" / "notes.txt") << "not a project";
  const RunResult result =
      RunHost("demo --out " + folder.Quoted("demo"), "VEYRA_EXAMPLES='" + (folder / "mine").string() + "'");
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.out.find("broken.splx: not linked (error 0xa00703e9)\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("notes.txt: not linked (error 0xa00f0001)\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("edit.splx: Sequence 01/edit.splx"), std::string::npos) << result.out;
  // At 24000/1001 frames per second, 48 frames last about 2 s, so the demo writes only a part of
  // the 10 s sequence.
  EXPECT_NE(result.out.find("wrote 48 frames of \"Sequence 01\""), std::string::npos) << result.out;
  EXPECT_NE(result.err.find("veyra-host demo: error 0xa00703e9: broken.splx: "), std::string::npos) << result.err;
  // The summary counts both files and names them in a fixed order, broken.splx before notes.txt,
  // so this check also depends on the order in which the demo takes them.
  EXPECT_NE(result.err.find("veyra-host demo: error 0xa00f0001: 2 of the example files could not be linked: "
                            "broken.splx, notes.txt (see above); the rest of the tour was written.\n"),
            std::string::npos)
      << result.err;
  EXPECT_TRUE(std::filesystem::is_regular_file(folder / "demo" / "sequence-01.wav"));
}

// The demo's --out is checked before anything is linked.
TEST_F(InfoCommand, TheDemoChecksItsOutFolderFirst) {
  // A regular file stands where the output folder should go. The message names both the folder
  // that was to be made, taken/frames, and the path that blocks it, taken.
  std::ofstream(folder / "taken") << "a file";
  const RunResult result = RunHost("demo --out " + folder.Quoted("taken"));
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("error 0xa00f0001: Cannot make the folder " + (folder / "taken" / "frames").string() +
                            ": " + (folder / "taken").string() + " is not a folder."),
            std::string::npos)
      << result.err;
  // No heading for an example may have been printed, which shows that the check came before the
  // linking.
  EXPECT_EQ(result.out.find("edit.splx"), std::string::npos) << result.out;
}

// The tool hands the plug-in the path a file dialog would, absolute and normalised, so
// one file has one document identifier however its path was typed.
TEST_F(InfoCommand, OneFileHasOneIdentityHoweverItsPathIsTyped) {
  // The folder c stays empty but has to exist, because the system can only follow a/c/../b.splx
  // through a real folder.
  std::filesystem::create_directories(folder / "a" / "c");
  std::ofstream(folder / "a" / "b.splx") << R"({"application": "Splica", "sources": [
      {"id": "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10", "name": "Main", "duration": 2}]})";
  const std::string absolute = (folder / "a" / "b.splx").string();
  hostrun::HostRunOptions options;
  // The relative spellings below are resolved against this working directory, so all of them lead
  // to the one b.splx.
  options.workDir = folder.Path();
  std::string identifier;
  for (const std::string& typed : std::vector<std::string>{"a/b.splx", "./a/b.splx", "a/c/../b.splx", "a//b.splx", "a/./b.splx",
                                  absolute, (folder / "a" / "c" / ".." / "." / "b.splx").string()}) {
    SCOPED_TRACE(typed);
    const RunResult result = RunHost("info '" + typed + "' --json", options);
    ASSERT_EQ(result.status, 0) << result.err;
    const nlohmann::json info = nlohmann::json::parse(result.out, nullptr, false);
    // The comparison is by exact text, so the test folder's own path has to be absolute and
    // normalised already. A missing filePath reads as an empty string and fails here.
    EXPECT_EQ(info.value("filePath", ""), absolute);
    // The first spelling supplies the identifier that the later ones are compared with.
    if (identifier.empty()) identifier = info.value("documentIdentifier", "");
    EXPECT_EQ(info.value("documentIdentifier", ""), identifier);
  }
  // Without this check the loop would also pass if documentIdentifier were missing each time,
  // since an empty string equals an empty string.
  EXPECT_FALSE(identifier.empty());
}

}  // namespace
