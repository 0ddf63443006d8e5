// The commands that import a linked clip (info, frames, audio) go one way through the
// plug-in's CreateMediaInfo: the same result codes and sentences for bad input, before
// anything is written, and the import's progress on standard error.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>

#include "HostRun.h"

namespace {

using hostrun::RunHost;

constexpr const char* kProject = R"({"application": "Splica", "sources": [
  {"id": "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10", "name": "Main Cut", "duration": 1, "frameRate": 24,
   "frame": {"x": 0, "y": 0, "width": 64, "height": 36},
   "audio": {"sampleRate": 48000, "channels": [100, 101], "tones": [440, 660]}}]})";

constexpr const char* kTwoItemDocument = R"({"application": "Rastel", "sources": [
  {"id": "d0d0d0d0-0000-4000-8000-000000000001", "name": "First", "duration": 1, "audio": {}},
  {"id": "d0d0d0d0-0000-4000-8000-000000000002", "name": "Second", "duration": 2, "audio": {}}]})";

constexpr const char* kTwoSequenceXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<xmeml version="4">
  <sequence id="seq-1">
    <uuid>f0f0f0f0-0000-4000-8000-000000000005</uuid>
    <name>Rough Cut</name>
    <duration>30</duration>
    <rate><timebase>30</timebase></rate>
    <media><audio><numOutputChannels>2</numOutputChannels></audio></media>
  </sequence>
  <sequence id="seq-2">
    <uuid>f0f0f0f0-0000-4000-8000-000000000006</uuid>
    <name>Fine Cut</name>
    <duration>60</duration>
    <rate><timebase>30</timebase></rate>
    <media><audio><numOutputChannels>2</numOutputChannels></audio></media>
  </sequence>
</xmeml>
)";

struct ClipCommand {
  const char* name;
  const char* options;  // after the project; "OUT" stands for the output path
};

// Test names carry the command's name rather than the bytes of the case.
void PrintTo(const ClipCommand& command, std::ostream* out) { *out << command.name; }

const ClipCommand kClipCommands[] = {
    {"info", ""},
    {"frames", "--frames 0:1 --out OUT"},
    {"audio", "--out OUT"},
};

class ClipCommandsTest : public ::testing::TestWithParam<ClipCommand> {
 protected:
  // The command line for `project` (quoted), writing to the folder's "out".
  std::string CommandLine(const std::string& project, const std::string& extra = "") const {
    std::string options = GetParam().options;
    if (const auto at = options.find("OUT"); at != std::string::npos) options.replace(at, 3, folder.Quoted("out"));
    return std::string(GetParam().name) + " " + project + " " + options + " " + extra;
  }

  hostrun::TestFolder folder;
};

TEST_P(ClipCommandsTest, BadInputGivesTheImportsResultCodeAndWritesNothing) {
  std::filesystem::create_directories(folder.Path() / "folder.splx");
  ASSERT_EQ(::mkfifo((folder.Path() / "pipe.splx").c_str(), 0600), 0);
  const std::string project = folder.Write("cut.splx", kProject);
  const struct {
    const char* name;
    std::string project;
    std::string extra;
    std::string message;
  } cases[] = {
      {"no known kind", folder.Write("notes.txt", "not a project"), "",
       "error 0xa00f0001: \"" + (folder.Path() / "notes.txt").string() + "\" is not a project the plug-in links"},
      {"missing file", folder.Quoted("missing.splx"), "",
       "error 0xa00f0003: There is no project file at \"" + (folder.Path() / "missing.splx").string() + "\"."},
      {"directory", folder.Quoted("folder.splx"), "",
       "error 0xa00f0003: There is no project file at \"" + (folder.Path() / "folder.splx").string() +
           "\": it is a folder."},
      {"named pipe", folder.Quoted("pipe.splx"), "",
       "error 0xa00f0003: There is no project file at \"" + (folder.Path() / "pipe.splx").string() +
           "\": it is a named pipe (FIFO), not a file."},
      {"directory with a slash", "'" + (folder.Path() / "folder.splx").string() + "/'", "",
       "error 0xa00f0003: There is no project file at \"" + (folder.Path() / "folder.splx").string() +
           "/\": it is a folder."},
      // A name cannot be looked up in a file that cannot be read; the file's own fault is told.
      {"no known kind, item named", folder.Quoted("notes.txt"), "--source Main",
       "error 0xa00f0001: \"" + (folder.Path() / "notes.txt").string() + "\" is not a project the plug-in links"},
      {"missing file, item named", folder.Quoted("missing.splx"), "--source Main",
       "error 0xa00f0003: There is no project file at"},
      {"damaged project, item named",
       folder.Write("damaged.splx", R"({"application": "Splica", "sources": [{"id": 1}]})"), "--source Main",
       "error 0xa00703e9: The project cannot be read, so no item named \"Main\" can be found: "},
      {"unknown name", project, "--source Nope",
       "error 0xa00703e9: The project has no item named \"Nope\" (it has \"Main Cut\")."},
      {"unknown identifier", project, "--source 0badf00d-0000-4000-8000-000000000001",
       "error 0xa00703e9: The project has no item with the identifier 0badf00d-0000-4000-8000-000000000001."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = RunHost(CommandLine(c.project, c.extra));
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(std::string("veyra-host ") + GetParam().name + ": " + c.message), std::string::npos)
        << result.err;
    EXPECT_TRUE(result.out.empty()) << result.out;
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "out"));
  }
}

TEST_P(ClipCommandsTest, ShowsTheProgressOfTheImport) {
  const auto result = RunHost(CommandLine(folder.Write("cut.splx", kProject)));
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.err.find("progress: "), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("cut.splx"), std::string::npos) << result.err;
}

TEST_P(ClipCommandsTest, TakesTheHostKindAsAWholeNumber) {
  const std::string project = folder.Write("cut.splx", kProject);
  for (const char* kind : {"1", "8", "11"}) {
    SCOPED_TRACE(kind);
    const auto result = RunHost(CommandLine(project, std::string("--host-kind ") + kind));
    EXPECT_EQ(result.status, 0) << result.err;
  }
  const auto bad = RunHost(CommandLine(project, "--host-kind eight"));
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("option --host-kind needs a whole number"), std::string::npos) << bad.err;
}

// A Rastel document and Final Cut Pro XML are opened through a file server, which links
// the file's first item whatever the selector answers: any other item is refused before
// the import, and the first one is still linked when it is named.
TEST_P(ClipCommandsTest, FileServerDocumentsLinkOnlyTheirFirstItem) {
  const struct {
    const char* name;
    std::string project;
    const char* first;
    const char* firstID;
    const char* second;
  } files[] = {
      {"two.rzd", folder.Write("two.rzd", kTwoItemDocument), "First", "d0d0d0d0-0000-4000-8000-000000000001",
       "Second"},
      {"two.xml", folder.Write("two.xml", kTwoSequenceXml), "Rough Cut", "f0f0f0f0-0000-4000-8000-000000000005",
       "Fine Cut"},
  };
  for (const auto& file : files) {
    const std::string path = (folder.Path() / file.name).string();
    const std::string refusal = "error 0xa00703e9: \"" + path +
                                "\" is opened through a file server, which links its first item \"" + file.first +
                                "\"; ";
    const struct {
      std::string source;
      std::string cannot;
    } refused[] = {
        {std::string("'") + file.second + "'", std::string("\"") + file.second + "\" cannot be chosen."},
        {"d0d0d0d0-0000-4000-8000-000000000002", "the item d0d0d0d0-0000-4000-8000-000000000002 cannot be chosen."},
        {"Nope", "\"Nope\" cannot be chosen."},
    };
    for (const auto& c : refused) {
      SCOPED_TRACE(std::string(file.name) + " --source " + c.source);
      const auto result = RunHost(CommandLine(file.project, "--source " + c.source));
      EXPECT_EQ(result.status, 1);
      EXPECT_NE(result.err.find(std::string("veyra-host ") + GetParam().name + ": " + refusal + c.cannot),
                std::string::npos)
          << result.err;
      EXPECT_EQ(result.err.find("progress: "), std::string::npos) << "imported before refusing: " << result.err;
      EXPECT_TRUE(result.out.empty()) << result.out;
      EXPECT_FALSE(std::filesystem::exists(folder.Path() / "out"));
    }
    for (const std::string& source : {std::string("'") + file.first + "'", std::string(file.firstID)}) {
      SCOPED_TRACE(std::string(file.name) + " --source " + source);
      const auto result = RunHost(CommandLine(file.project, "--source " + source));
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_NE(result.out.find(file.first), std::string::npos) << result.out;
      std::filesystem::remove_all(folder.Path() / "out");
    }
  }
}

// A name that several items share links the first of them, with a warning naming it.
TEST_P(ClipCommandsTest, ASharedNameWarnsWhichItemIsLinked) {
  const std::string project = folder.Write("shared.splx", R"({"application": "Splica", "sources": [
    {"id": "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10", "name": "Other", "duration": 1, "audio": {}},
    {"id": "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f11", "name": "Twin", "duration": 1, "audio": {}},
    {"id": "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f12", "name": "Twin", "duration": 2, "audio": {}}]})");
  const auto shared = RunHost(CommandLine(project, "--source Twin"));
  ASSERT_EQ(shared.status, 0) << shared.err;
  const std::string warning =
      "veyra-host: warning: 2 items are named \"Twin\"; linking the first, 6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f11.\n";
  EXPECT_NE(shared.err.find(warning), std::string::npos) << shared.err;
  std::filesystem::remove_all(folder.Path() / "out");
  const auto single = RunHost(CommandLine(project, "--source Other"));
  ASSERT_EQ(single.status, 0) << single.err;
  EXPECT_EQ(single.err.find("warning"), std::string::npos) << single.err;
}

INSTANTIATE_TEST_SUITE_P(Commands, ClipCommandsTest, ::testing::ValuesIn(kClipCommands),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Names and identifiers resolve through the link: with a render server in another
// process the tool still finds a later item by name, warns about a shared name and
// lists the items of a project that lacks the name.
TEST(ClipSelectionOverTheSocketLink, NamesResolveThroughAServerInAnotherProcess) {
  hostrun::TestFolder folder;
  const std::string project = folder.Write("shared.splx", R"({"application": "Splica", "sources": [
    {"id": "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10", "name": "Other", "duration": 1, "audio": {}},
    {"id": "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f11", "name": "Twin", "duration": 1, "audio": {}},
    {"id": "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f12", "name": "Twin", "duration": 2, "audio": {}}]})");
  const struct {
    const char* source;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {"Other", 0, "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10", ""},
      {"Twin", 0, "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f11",
       "veyra-host: warning: 2 items are named \"Twin\"; linking the first, 6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f11.\n"},
      {"6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f12", 0, "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f12", ""},
      {"Nope", 1, "",
       "veyra-host info: error 0xa00703e9: The project has no item named \"Nope\" (it has \"Other\", \"Twin\", \"Twin\")."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    hostrun::HostRunOptions options;
    options.env = "VEYRA_LINK=spawn";
    options.timeLimitSeconds = 60;
    const auto result = RunHost(std::string("info ") + project + " --source " + c.source, options);
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_NE(result.out.find(c.out), std::string::npos) << result.out;
    EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
  }
}

}  // namespace

namespace {

// A name no item has gets the nearest names, and a long project's names are cut short
// instead of making a line of kilobytes.
TEST(UnknownItemName, GetsTheNearestNamesAndAShortList) {
  hostrun::TestFolder folder;
  std::string sources;
  for (int i = 1; i <= 500; ++i) {
    char id[40];
    std::snprintf(id, sizeof id, "6f1c0c1e-3a34-4c8e-9a55-%012d", i);
    sources += std::string(i > 1 ? "," : "") + R"({"id": ")" + id + R"(", "name": "Shot )" + std::to_string(i) +
               R"(", "duration": 1, "frame": {"width": 16, "height": 16}})";
  }
  const std::string project = folder.Write("many.splx", R"({"application": "Splica", "sources": [)" + sources + "]}");
  const struct {
    const char* name;
    std::string said;
  } cases[] = {
      {"Shot 5O", "The project has no item named \"Shot 5O\"; did you mean \"Shot 5\", \"Shot 50\" or \"Shot 51\"? (it has \"Shot 1\", \"Shot 2\", "
                  "\"Shot 3\", \"Shot 4\", \"Shot 5\" and 495 more (500 items)).\n"},
      {"shot 7", "no item named \"shot 7\"; did you mean \"Shot 7\"? (it has"},
      {"Take 9000", "The project has no item named \"Take 9000\" (it has \"Shot 1\","},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = RunHost("info " + project + " --source '" + c.name + "'", "VEYRA_LINK=inproc");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
    EXPECT_LT(result.err.size(), 600u) << result.err;
  }
}

// Members of the project file that the server does not know are named on standard error
// with the nearest known ones, once each however often the file is asked for, in process
// and over the socket; the clip is linked as the file stands (30 fps, silent).
TEST(UnknownMembersOverEitherLink, EachIsSaidOnceWithTheNearestKnownMember) {
  hostrun::TestFolder folder;
  const std::string project = folder.Write("typo.splx", R"({"application": "Splica", "sources": [
      {"id": "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10", "name": "Main", "duration": 1, "framerate": 60,
       "frame": {"width": 64, "height": 36}, "Audio": {"sampleRate": 48000}}]})");
  const std::string path = (folder.Path() / "typo.splx").string();
  const std::string said[] = {
      "veyra-host: warning: " + path + ": sources[0].Audio: unknown member; did you mean audio?\n",
      "veyra-host: warning: " + path + ": sources[0].framerate: unknown member; did you mean frameRate?\n"};
  for (const char* link : {"inproc", "spawn"}) {
    for (const std::string& command : {"info " + project + " --json", "frames " + project + " --frames 0:3 --out " +
                                                                             folder.Quoted(std::string("out-") + link)}) {
      SCOPED_TRACE(std::string(link) + ": " + command);
      const auto result = RunHost(command, std::string("VEYRA_LINK=") + link);
      ASSERT_EQ(result.status, 0) << result.err;
      for (const std::string& warning : said) {
        const auto at = result.err.find(warning);
        EXPECT_NE(at, std::string::npos) << result.err;
        if (at != std::string::npos) {
          EXPECT_EQ(result.err.find(warning, at + 1), std::string::npos) << "said twice\n" << result.err;
        }
      }
      if (command.starts_with("info")) {
        EXPECT_NE(result.out.find("\"frameRateText\":\"30\""), std::string::npos) << result.out;
        EXPECT_NE(result.out.find("\"hasAudio\":false"), std::string::npos) << result.out;
      }
    }
  }
}

// A project the render server refuses is told in the server's own words, which reach
// the tool through the link: the same sentence in process and over the socket, whether
// the first item is linked or one is named, and the server's trace names the file once
// (the tool asks the server once; the plug-in does not open the file again).
TEST(DamagedProjectOverEitherLink, TheServersReasonIsToldOnceWhateverPicksTheItem) {
  hostrun::TestFolder folder;
  std::filesystem::create_directories(folder.Path() / "sub");
  const std::string splica = folder.Write(
      "damaged.splx",
      R"({"application": "Splica", "sources": [{"id": "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10", "name": "Main", "duration": -5}]})");
  const std::string rastel = folder.Write(
      "damaged.rzd", R"({"application": "Rastel", "sources": [{"id": "d0d0d0d0-0000-4000-8000-000000000001", "name": 7}]})");
  const std::string finalCut = folder.Write(
      "damaged.xml", R"(<xmeml version="4"><sequence><name>x</name><rate><timebase>25</timebase></rate></sequence></xmeml>)");
  const std::string splicaPath = (folder.Path() / "damaged.splx").string();
  const std::string rastelPath = (folder.Path() / "damaged.rzd").string();
  const std::string finalCutPath = (folder.Path() / "damaged.xml").string();
  const std::string splicaReason = splicaPath + ": sources[0].duration: must be more than 0";
  const std::string couldNotOpen = "error 0xa00703e9: The render server could not open the item of \"";
  const struct {
    const char* name;
    std::string arguments;
    std::string sentence;
    std::string traced;  // the file as the server's trace line names it
  } cases[] = {
      {"first item", splica, couldNotOpen + splicaPath + "\". " + splicaReason, splicaPath},
      {"item named", splica + " --source Main",
       "error 0xa00703e9: The project cannot be read, so no item named \"Main\" can be found: " + splicaReason, splicaPath},
      {"identifier", splica + " --source 6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10",
       couldNotOpen + splicaPath + "\". " + splicaReason, splicaPath},
      // A file server's document is listed before the import to refuse an item other
      // than its first, and that listing serves the selection too.
      {"file server, item named", rastel + " --source First",
       "error 0xa00703e9: The project cannot be read, so no item named \"First\" can be found: " + rastelPath +
           ": sources[0].name: expected a text",
       rastelPath},
      {"file server, path typed with steps", folder.Quoted("sub/../damaged.rzd") + " --source First",
       "error 0xa00703e9: The project cannot be read, so no item named \"First\" can be found: " +
           (folder.Path() / "sub/../damaged.rzd").string() + ": sources[0].name: expected a text",
       "sub/../damaged.rzd"},
      {"Final Cut Pro XML", finalCut,
       couldNotOpen + finalCutPath + "\". " + finalCutPath + ": sequence[0]: needs a <duration> of more than 0 frames",
       finalCutPath},
  };
  for (const char* link : {"inproc", "spawn"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(link) + ", " + c.name);
      hostrun::HostRunOptions options;
      options.env = std::string("VEYRA_LINK=") + link + " VEYRA_TRACE=VeyraRenderServer:0";
      options.timeLimitSeconds = 60;
      const auto result = RunHost("info " + c.arguments, options);
      EXPECT_EQ(result.status, 1) << result.err;
      EXPECT_NE(result.err.find("veyra-host info: " + c.sentence), std::string::npos) << result.err;
      const auto first = result.err.find("<VeyraRenderServer> <0> ");
      ASSERT_NE(first, std::string::npos) << result.err;
      EXPECT_NE(result.err.find(c.traced, first), std::string::npos) << result.err;
      EXPECT_EQ(result.err.find("<VeyraRenderServer>", first + 1), std::string::npos) << "one line only\n" << result.err;
      EXPECT_TRUE(result.out.empty()) << result.out;
    }
  }
}

}  // namespace
