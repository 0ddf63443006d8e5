// veyra-host items, as a user runs it: a Splica project written from the docs alone,
// the items with their tags as text and as JSON, and clear failures for projects that
// cannot be imported and for bad options.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <filesystem>
#include <string>
#include <vector>

#include "HostRun.h"

namespace {

using hostrun::RunHost;

// The three identifiers differ from the first digit on, so an expected line cannot match the wrong
// item by a shared prefix.
const std::string kFirst = "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10";
const std::string kSecond = "9a2b3c4d-5e6f-4a1b-8c2d-3e4f5a6b7c8d";
const std::string kThird = "2b7e1516-28ae-4d2a-a6f7-158809cf4f3c";

// The order of the sources is the order in which the tests expect the items. The escape in the
// third name is resolved by the C++ compiler, so the project file holds the character itself and
// not a JSON escape, and the name checks reading a name beyond ASCII.
std::string Project() {
  return "{\"application\": \"Splica\", \"sources\": [\n"
         "  {\"id\": \"" + kFirst + "\", \"name\": \"Sequence 01\", \"duration\": 10},\n"
         "  {\"id\": \"" + kSecond + "\", \"name\": \"Titles\", \"duration\": \"1001/24\"},\n"
         "  {\"id\": \"" + kThird + "\", \"name\": \"Schlu\u00df\", \"duration\": 5}\n]}\n";
}

TEST(HostToolItems, PrintsEveryItemWithTheTagsWritten) {
  const hostrun::TestFolder folder;
  const std::string project = folder.Write("Mein Schnitt.splx", Project());
  // The items are asked for in reverse, third before second, while the expected output keeps the
  // project's order.
  const auto result = RunHost("items " + project + " --item " + kThird + " --item " + kSecond);
  ASSERT_EQ(result.status, 0) << result.err;
  // The expected text needs the bare path, so it is built from the folder; the value returned by
  // Write serves as a word of the command line, where the space in this name matters.
  const std::string path = (folder.Path() / "Mein Schnitt.splx").string();
  // The entire output is compared, so a stray line fails as well. The first item was not asked for
  // and still appears, marked as not to be imported and without an origin.
  EXPECT_EQ(result.out, path + ": 3 items, 2 imported with their origin\n"
                               "  item 1  " + kFirst + "  \"Sequence 01\"\n"
                               "      not to be imported\n"
                               "  item 2  " + kSecond + "  \"Titles\"\n"
                               "      original item:    " + kSecond + "\n"
                               "      original project: " + path + "\n"
                               "  item 3  " + kThird + "  \"Schlu\u00df\"\n"
                               "      original item:    " + kThird + "\n"
                               "      original project: " + path + "\n");
}

// The origin names the project file however it was typed (relative, with steps) as one
// absolute path, the way a host's file dialog hands it over.
TEST(HostToolItems, TheOriginIsTheProjectsAbsolutePathHoweverItWasTyped) {
  const hostrun::TestFolder folder;
  folder.Write("cut.splx", Project());
  // The folder must exist, or the system could not resolve sub/../cut.splx when the file is
  // opened.
  std::filesystem::create_directories(folder.Path() / "sub");
  const std::string absolute = (folder.Path() / "cut.splx").string();
  // The list mixes literals with a std::string, so its element type has to be spelled out.
  for (const std::string& typed : std::vector<std::string>{"cut.splx", "./cut.splx", "sub/../cut.splx", absolute}) {
    SCOPED_TRACE(typed);
    hostrun::HostRunOptions options;
    // The relative spellings only lead to the file if the tool runs inside the folder.
    options.workDir = folder.Path();
    const auto result = RunHost("items '" + typed + "' --json --item " + kFirst, options);
    ASSERT_EQ(result.status, 0) << result.err;
    // The first item is the one marked with --item; an item left unmarked has no origin to look
    // at.
    EXPECT_EQ(nlohmann::json::parse(result.out)["items"][0]["originalProjectPath"], absolute) << result.out;
  }
}

TEST(HostToolItems, JSONHoldsTheSameTags) {
  const hostrun::TestFolder folder;
  const auto result = RunHost("items " + folder.Write("edit.splx", Project()) + " --json --item " + kFirst);
  ASSERT_EQ(result.status, 0) << result.err;
  const auto json = nlohmann::json::parse(result.out);
  ASSERT_EQ(json["items"].size(), 3u);
  // Numbering starts at 1, as in the text output, although the array index starts at 0.
  EXPECT_EQ(json["items"][0]["itemID"], 1);
  EXPECT_EQ(json["items"][0]["originalGuid"], kFirst);
  EXPECT_EQ(json["items"][0]["notToBeImported"], false);
  // For an item that was not asked for, the origin is null and not an empty string, together with
  // the flag on the next line.
  EXPECT_EQ(json["items"][1]["originalGuid"], nullptr);
  EXPECT_EQ(json["items"][1]["notToBeImported"], true);
  EXPECT_EQ(json["items"][2]["name"], "Schlu\u00df");
  EXPECT_TRUE(json["items"][2]["readOnlyWarnings"].empty());
}

TEST(HostToolItems, ProjectsThatCannotBeImportedGiveACodeAndTheReason) {
  const hostrun::TestFolder folder;
  // Status 1 stands for a project that cannot be imported, 2 for a command line that cannot be
  // used. The projects are written while this table is built, before the first run, so each case
  // that needs its own file has its own name: edit.splx and edit2.splx.
  const struct {
    const char* name;
    std::string arguments;
    int status;
    std::string message;
  } cases[] = {
      {"missing file", "items " + folder.Quoted("missing.splx"), 1,
       "error 0xa00f0001: The items of " + (folder.Path() / "missing.splx").string() + " could not be imported"},
      {"Vitrel project", "items " + folder.Write("comp.vtp", "{\"application\": \"Vitrel\", \"sources\": []}"), 1,
       "not a Splica project"},
      {"bad duration",
       "items " + folder.Write("bad.splx", "{\"application\": \"Splica\", \"sources\": [{\"id\": \"" + kFirst +
                                               "\", \"duration\": 0}]}"),
       1, "sources[0].duration"},
      {"not JSON", "items " + folder.Write("junk.splx", "<xml/>"), 1, "error 0xa00f0001"},
      {"no project", "items", 2, "items takes one project file"},
      {"bad item", "items " + folder.Write("edit.splx", Project()) + " --item Titles", 2,
       "option --item needs an identifier"},
      {"item without value", "items " + folder.Write("edit2.splx", Project()) + " --item", 2, "needs a value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = RunHost(c.arguments);
    EXPECT_EQ(result.status, c.status);
    // Nothing may reach standard output on failure, so a script reading it never sees half a list.
    EXPECT_TRUE(result.out.empty()) << result.out;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
}

// Without a render server the file is not blamed: the link's reason is named.
TEST(HostToolItems, AnUnreachableRenderServerIsNamedNotTheFile) {
  const hostrun::TestFolder folder;
  const std::string project = folder.Write("edit.splx", Project());
  // Neither the socket nor the server program is ever created, while the project itself is valid.
  // The link is thus the only possible cause, and for the socket the system's own reason, a
  // missing file, must come through.
  const struct {
    const char* name;
    std::string environment;
    std::string reason;
  } cases[] = {
      {"no server at the socket", "VEYRA_LINK=socket:" + folder.Quoted("none.sock"),
       "no render server could be reached: cannot connect to the render server at " +
           (folder.Path() / "none.sock").string() + ": No such file or directory."},
      {"a missing server program", "VEYRA_LINK=spawn VEYRA_RENDER_SERVER=" + folder.Quoted("no-server"),
       "no render server could be reached: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = RunHost("items " + project, c.environment);
    EXPECT_EQ(result.status, 1);
    // The reason has to follow the colon directly, so another explanation put in between would
    // fail.
    EXPECT_NE(result.err.find("could not be imported: " + c.reason), std::string::npos) << result.err;
    // The hint about what kind of file is expected belongs to unusable projects, and here it would
    // send the user the wrong way.
    EXPECT_EQ(result.err.find("a Splica link project"), std::string::npos) << result.err;
  }
}

TEST(HostToolItems, AnItemThatIsNotInTheProjectMarksNothing) {
  const hostrun::TestFolder folder;
  const auto result =
      RunHost("items " + folder.Write("edit.splx", Project()) + " --item 00000000-0000-4000-8000-000000000001");
  // An identifier that matches nothing is no error: the run succeeds, and the count of 0 tells the
  // user that nothing was marked.
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find(": 3 items, 0 imported with their origin\n"), std::string::npos) << result.out;
}

}  // namespace
