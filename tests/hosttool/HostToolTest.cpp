// veyra-host driven as a user would: the plug-in loaded with dlopen, its exports bound
// by name, the file types of each host kind, and the failures it reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "HostRun.h"
#include "OutputFiles.h"
#include "samplemedia/SampleMedia.h"

namespace {

using hostrun::RunHost;
using hostrun::RunShell;

// The four-character codes of the listed file types, in order.
std::vector<std::string> ListedCodes(const std::string& out) {
  // Only the lines for types are indented by two spaces; the heading is not and is skipped. The
  // four characters after the indent are the code, so "  FCPX  0x46435058" gives "FCPX".
  std::vector<std::string> codes;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line))
    if (line.starts_with("  ")) codes.push_back(line.substr(2, 4));
  return codes;
}

// One run of the types command and the codes it must list.
struct TypesCase {
  std::string arguments;
  // Assignments placed in the environment of the run, in shell syntax; empty means that the case
  // sets none.
  std::string env;
  // Compared as a whole vector, so the order of the types and their number count too.
  std::vector<std::string> codes;
};

// The fixture holds no state; it only ties the test body to its table of cases.
class HostToolTypesTest : public ::testing::TestWithParam<TypesCase> {};

TEST_P(HostToolTypesTest, ListsTheFileTypesOfTheHostKind) {
  const auto& c = GetParam();
  const auto result = RunHost("types " + c.arguments, c.env);
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ListedCodes(result.out), c.codes) << result.out;
}

// Host kind 1 gets the project types only through the debug entry, which must read exactly true:
// TRUE does not count, and unusable entries before it do no harm. Without a host kind the result
// is that of kind 5, and kind 7, which has no types of its own, gets the three common ones. The
// option goes before the variable, as the last case shows with 1 against 8, and 8x falls back to
// the default instead of being read as 8.
INSTANTIATE_TEST_SUITE_P(
    HostKinds, HostToolTypesTest,
    ::testing::Values(TypesCase{"--host-kind 1", "", {"SplP"}},
                      TypesCase{"--host-kind 1", "VEYRA_DEBUG_DB=AllowVeyraToOwnProjectType=true", {"VtrP", "VtrX", "SplP"}},
                      TypesCase{"--host-kind 1", "VEYRA_DEBUG_DB='junk;=x;AllowVeyraToOwnProjectType=true'",
                                {"VtrP", "VtrX", "SplP"}},
                      TypesCase{"--host-kind 1", "VEYRA_DEBUG_DB=AllowVeyraToOwnProjectType=TRUE", {"SplP"}},
                      TypesCase{"--host-kind 5", "", {"VtrP", "VtrX"}},
                      TypesCase{"", "", {"VtrP", "VtrX"}},
                      TypesCase{"--host-kind 8", "", {"VtrP", "VtrX", "SplP", "RstD"}},
                      TypesCase{"--host-kind 11", "", {"VtrP", "VtrX", "SplP", "GlmC", ".RZD", "FCPX"}},
                      TypesCase{"--host-kind 7", "", {"VtrP", "VtrX", "SplP"}},
                      TypesCase{"", "VEYRA_HOST_KIND=8", {"VtrP", "VtrX", "SplP", "RstD"}},
                      TypesCase{"", "VEYRA_HOST_KIND=8x", {"VtrP", "VtrX"}},
                      TypesCase{"--host-kind 1", "VEYRA_HOST_KIND=8", {"SplP"}}));

TEST(HostToolTest, TypeLinesCarryCodeHexLabelAndPattern) {
  const auto result = RunHost("types --host-kind 11");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("host kind 11: 6 file types from Veyra Media\n"), std::string::npos) << result.out;
  // The number is the code's four characters as bytes: 46 43 50 58 are F, C, P and X.
  EXPECT_NE(result.out.find("  FCPX  0x46435058  Final Cut Pro XML (*.xml)  *.xml\n"), std::string::npos);
  // The first byte of this code is zero, which cannot be printed, so the list shows a dot in its
  // place; 52 5A 44 are R, Z and D.
  EXPECT_NE(result.out.find("  .RZD  0x00525A44  Rastel Document (*.rzd)  *.rzd\n"), std::string::npos);
}

TEST(HostToolTest, LabelsComeFromTheEmbeddedTranslations) {
  const auto result = RunHost("types --host-kind 5", "VEYRA_LANGUAGE=de");
  ASSERT_EQ(result.status, 0) << result.err;
  // Only the label changes with the language; the code, its number and the file pattern stay as
  // they are.
  EXPECT_NE(result.out.find("  VtrP  0x56747250  Orvane-Vitrel-Projekte (*.vtp)  *.vtp\n"), std::string::npos)
      << result.out;
}

TEST(HostToolTest, DemoListsEveryKnownHostKindAndWritesFramesSheetAndSound) {
  const hostrun::TestFolder folder;
  // The folder named here does not exist yet, so the demo has to create it itself.
  const auto result = RunHost("demo --out " + folder.Quoted("demo"));
  ASSERT_EQ(result.status, 0) << result.err;
  for (const char* heading : {"host kind 1: 1 file type", "host kind 5: 2 file types", "host kind 8: 4 file types",
                              "host kind 11: 6 file types"})
    EXPECT_NE(result.out.find(heading), std::string::npos) << heading << "\n" << result.out;
  const auto demo = folder.Path() / "demo";
  std::vector<std::string> frames;
  for (const auto& entry : std::filesystem::directory_iterator(demo / "frames"))
    frames.push_back(entry.path().filename().string());
  // A directory is iterated in no particular order. The numbers in the names are padded with
  // zeros, so sorting by text is also sorting by frame, and front and back are the first and last
  // frames.
  std::sort(frames.begin(), frames.end());
  ASSERT_EQ(frames.size(), 48u);
  EXPECT_EQ(frames.front(), "frame-000000.png");
  EXPECT_EQ(frames.back(), "frame-000047.png");
  for (const char* file : {"frames-sheet.png", "sequence-01.wav", "final-cut/export.xml", "final-cut/frames-sheet.png",
                           "final-cut/demo-export.wav"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(demo / file)) << file;
    // An output that was opened but never filled would pass the check above, so the size is looked
    // at as well.
    EXPECT_GT(std::filesystem::file_size(demo / file), 0u) << file;
  }
  // The demo's own Final Cut Pro XML export: 60 frames of the edit of the media it wrote.
  EXPECT_NE(result.out.find("wrote 60 frames of \"Demo Export\" (320x180)"), std::string::npos) << result.out;
  // A default-constructed iterator is the end of any directory, so the distance is the number of
  // entries, and a stray file would be counted too.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(demo / "final-cut" / "frames"), std::filesystem::directory_iterator()), 60);
  // Frame 45 shows the b-roll (25 fps) from its media frame 10: 10 + floor(5 x 25 x 1001 / 30000) = 14.
  const outputfiles::Picture frame = outputfiles::ReadPng(demo / "final-cut" / "frames" / "frame-000045.png");
  // The size must be right before a pixel at x 240 is read, and a picture of another size would
  // put that point elsewhere.
  ASSERT_EQ(frame.width, 320u);
  // The point lies in the right half of the 320x180 picture, at mid height.
  const std::uint8_t* right = frame.Pixel(240, 90);
  // The colour bytes are passed last to first, from index 2 down to 0. The colour stands for the
  // number of the media frame, so a wrong conversion between the two frame rates shows as another
  // number than 14.
  EXPECT_EQ(veyra::samplemedia::DigitOf(right[2], right[1], right[0]), 14);
}

TEST(HostToolTest, FailuresGiveTheResultCodeASentenceAndANonZeroStatus) {
  // Status 1 goes with a plug-in that cannot be used, status 2 with a command line that cannot.
  // The first two cases must stay apart: a library that is absent gives 0xa00f0003, one that is
  // present but is not the plug-in gives 0xa00f000c. The case without arguments expects the usage
  // text instead of an error about a command.
  const struct {
    const char* name;
    std::string arguments;
    std::string env;
    int status;
    std::string message;
  } cases[] = {
      {"missing plug-in", "types", "VEYRA_PLUGIN=/nonexistent/libVeyraMedia.so", 1,
       "error 0xa00f0003: The plug-in could not be loaded from /nonexistent/libVeyraMedia.so"},
      {"not a plug-in", "types", std::string("VEYRA_PLUGIN=") + VEYRA_FOUNDATION_LIBRARY, 1,
       "error 0xa00f000c: The plug-in at"},
      {"unknown command", "bogus", "", 2, "unknown command \"bogus\""},
      {"no command", "", "", 2, "usage: veyra-host COMMAND"},
      {"bad host kind", "types --host-kind five", "", 2, "needs a whole number"},
      {"missing value", "types --host-kind", "", 2, "needs a value"},
      {"unknown option", "types --colour", "", 2, "unknown option --colour"},
      {"stray word", "types extra", "", 2, "takes no file names"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = RunHost(c.arguments, c.env);
    EXPECT_EQ(result.status, c.status);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
}

// A single-valued option given twice is refused before anything is read or written: the
// second value silently replacing the first would write frames, sound or a size nobody
// asked for. An option meant to repeat (items --item) still takes every value.
TEST(HostToolTest, ASingleValuedOptionGivenTwiceIsAUsageError) {
  const hostrun::TestFolder folder;
  // The name has a space and a letter beyond ASCII, so these command lines also check that such a
  // path arrives in one piece.
  const std::string project = folder.Write("cut é.splx", R"({"application": "Splica", "sources": [
    {"id": "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10", "name": "Main", "duration": 1, "frameRate": 24,
     "frame": {"x": 0, "y": 0, "width": 64, "height": 36}, "audio": {}}]})");
  // Neither path is created by the test, so finding one after a run means that the tool wrote
  // something before it refused.
  const std::string a = folder.Quoted("a");
  const std::string b = folder.Quoted("b");
  // The cases cover more than two differing values: the same value twice is refused as well, and
  // an empty first value counts as given, so it is quoted in the message as \"\".
  const struct {
    const char* name;
    std::string arguments;
    std::string message;
  } cases[] = {
      {"frames --out", "frames " + project + " --frames 0:1 --out " + a + " --out " + b,
       "option --out is given twice (\"" + (folder / "a").string() + "\" and \"" + (folder / "b").string() +
           "\"); it takes one value"},
      {"frames --size", "frames " + project + " --frames 0:1 --size 64x36 --size 128x72 --out " + a,
       "option --size is given twice (\"64x36\" and \"128x72\")"},
      {"frames --frames", "frames " + project + " --frames 0:2 --frames 5:6 --out " + a, "option --frames is given twice"},
      {"the same value twice", "frames " + project + " --frames 0:1 --out " + a + " --out " + a,
       "option --out is given twice"},
      {"an empty value", "frames " + project + " --frames 0:1 --out '' --out " + a, "(\"\" and \""},
      {"audio --from", "audio " + project + " --from 0 --from 0.5 --out " + a, "option --from is given twice"},
      {"info --source", "info " + project + " --source Main --source Other", "option --source is given twice"},
      {"types --host-kind", "types --host-kind 5 --host-kind 11", "option --host-kind is given twice"},
      {"demo --out", "demo --out " + a + " --out " + b, "option --out is given twice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = RunHost(c.arguments);
    // Each case would be a valid command with one of the two options removed, so status 2 can only
    // come from the repetition.
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("usage: veyra-host "), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(folder / "a"));
    EXPECT_FALSE(std::filesystem::exists(folder / "b"));
  }
}

// A whole-number option refused names the numbers it takes: a whole number beyond them
// (20 digits, 2^31) is not "not a whole number".
TEST(HostToolTest, AWholeNumberOptionOutOfRangeNamesItsRange) {
  // The project is valid and has both picture and sound, so that in the frames and audio cases
  // nothing but the number can be at fault.
  const hostrun::TestFolder folder;
  const std::string project = folder.Write("cut.splx", R"({"application": "Splica", "sources": [
    {"id": "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10", "name": "Main", "duration": 1, "frameRate": 24,
     "frame": {"x": 0, "y": 0, "width": 64, "height": 36}, "audio": {}}]})");
  const std::string out = folder.Quoted("out");
  // A number of 20 digits does not fit even an unsigned 64-bit integer, whose largest value is
  // about 1.8e19, so the conversion itself overflows; 2147483648 is just one above the largest
  // int. The rate -48000 begins with a dash and must still be taken as the value of --rate, not as
  // another option. The top rate of 735000 Hz leaves 960 ticks to a sample.
  const struct {
    const char* name;
    std::string arguments;
    std::string message;
  } cases[] = {
      {"host kind of 20 digits", "types --host-kind 99999999999999999999",
       "option --host-kind needs a whole number from -2147483648 to 2147483647, not \"99999999999999999999\""},
      {"host kind 2^31", "types --host-kind 2147483648", "from -2147483648 to 2147483647, not \"2147483648\""},
      {"host kind in words", "types --host-kind five", "needs a whole number from -2147483648 to 2147483647"},
      {"threads of 20 digits", "frames " + project + " --frames 0:1 --threads 99999999999999999999 --out " + out,
       "option --threads needs a whole number from 1 to 64, not \"99999999999999999999\""},
      {"no threads", "frames " + project + " --frames 0:1 --threads 0 --out " + out, "from 1 to 64, not \"0\""},
      {"a rate of 20 digits", "audio " + project + " --rate 99999999999999999999 --out " + out,
       "option --rate needs a whole number of Hz from 1 to 735000 that divides the host's 705,600,000 ticks per "
       "second, not \"99999999999999999999\""},
      {"a negative rate", "audio " + project + " --rate -48000 --out " + out, "from 1 to 735000 that divides"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = RunHost(c.arguments);
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    // The number is refused while the options are read, so the output must not have been started.
    EXPECT_FALSE(std::filesystem::exists(folder / "out"));
  }
}

// The plug-in exports the functions of namespace VeyraMedia and nothing else of its own.
TEST(HostToolTest, PlugInExportsOnlyVeyraMediaFunctions) {
  // nm prints an address, a kind and a name for each symbol the library defines, and c++filt turns
  // the names into C++ signatures. A signature may contain spaces, so awk cannot print a single
  // field: it blanks the first two, which leaves two separators in front, and prints from the
  // third character on.
  const auto result =
      RunShell(std::string("nm -D --defined-only '") + VEYRA_PLUGIN_LIBRARY + "' | c++filt | awk '{ $1=\"\"; $2=\"\"; print substr($0, 3) }'");
  ASSERT_EQ(result.status, 0) << result.err;
  std::istringstream lines(result.out);
  std::string symbol;
  std::vector<std::string> exported;
  while (std::getline(lines, symbol)) {
    // This also catches helper functions and library templates that leak out of the plug-in, since
    // they do not begin with its namespace.
    EXPECT_TRUE(symbol.starts_with("VeyraMedia::")) << symbol;
    exported.push_back(symbol);
  }
  // The loop above is content with an empty list, so these names must be found too. Those ending
  // in () fix an empty parameter list; those ending in an open bracket leave the parameters
  // unchecked.
  for (const char* name : {"VeyraMedia::Initialize()", "VeyraMedia::Shutdown()", "VeyraMedia::GetProgressStation()",
                           "VeyraMedia::AllowVeyraToOwnProjectType()", "VeyraMedia::SetSelectSource(",
                           "VeyraMedia::SelectSource(", "VeyraMedia::IsMediaVeyra(",
                           "VeyraMedia::GetProjectItemsFromProject("}) {
    EXPECT_TRUE(std::any_of(exported.begin(), exported.end(), [&](const auto& s) { return s.starts_with(name); }))
        << name;
  }
}

// Every mangled export name that docs/host-tool.md gives (a host binds by them) is
// exported by the plug-in exactly so.
TEST(HostToolTest, ExportNamesInTheDocsAreThePlugInsSymbols) {
  // The path is relative, so the test has to run from the folder that contains docs.
  std::ifstream docs("docs/host-tool.md");
  ASSERT_TRUE(docs) << "docs/host-tool.md";
  const std::string text((std::istreambuf_iterator<char>(docs)), std::istreambuf_iterator<char>());
  const auto result = RunShell(std::string("nm -D --defined-only '") + VEYRA_PLUGIN_LIBRARY + "'");
  ASSERT_EQ(result.status, 0) << result.err;
  std::size_t named = 0;
  // The search includes the opening backtick, so only names set as code are taken. In a mangled
  // name the 10 is the length of VeyraMedia. Starting again at one past the last hit keeps the
  // loop from finding the same name forever.
  for (std::size_t at = text.find("`_ZN10VeyraMedia"); at != std::string::npos;
       at = text.find("`_ZN10VeyraMedia", at + 1)) {
    const std::size_t end = text.find('`', at + 1);
    // Without a closing backtick the length computed below would be meaningless, so the test stops
    // here.
    ASSERT_NE(end, std::string::npos);
    const std::string symbol = text.substr(at + 1, end - at - 1);
    // nm puts a space before the name and a line break after it. Searching with both demands the
    // whole name; without them a name cut short in the docs would match a longer symbol.
    EXPECT_NE(result.out.find(" " + symbol + "\n"), std::string::npos) << symbol;
    ++named;
  }
  // If the docs stopped naming symbols or wrote them differently, the loop would not run at all
  // and the test would pass without checking anything.
  EXPECT_GE(named, 1u) << "the docs name the mangled exports";
}

// A link setting the client cannot use names the variable and the values it accepts,
// before anything is imported, instead of "could not open".
TEST(HostToolSettings, AnUnknownLinkSettingNamesTheVariableAndTheAcceptedValues) {
  hostrun::TestFolder folder;
  const std::string project = folder.Write("p.splx", R"({"application": "Splica", "sources": [
      {"id": "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10", "duration": 1, "frame": {"width": 16, "height": 16}}]})");
  // Besides unknown words there are near misses: socket without a path, with and without its
  // colon, and inproc in capitals, since case counts. The last value is quoted for the shell and
  // arrives as a single space, which must not be taken for unset.
  for (const std::string value : {"socket", "socket:", "INPROC", "tcp:1234", "' '"}) {
    SCOPED_TRACE(value);
    const auto result = RunHost("info " + project, "VEYRA_LINK=" + value);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("veyra-host info: error 0xa00f0001: VEYRA_LINK="), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("is not a link transport; VEYRA_LINK accepts inproc, spawn (the default) or socket:PATH"),
              std::string::npos)
        << result.err;
    // The project is valid, so blaming it would hide the setting that is really at fault.
    EXPECT_EQ(result.err.find("could not open"), std::string::npos) << result.err;
  }
}

// A render server that cannot be reached is named as the cause, with the link's reason,
// instead of blaming the project ("could not open").
TEST(HostToolSettings, AnUnreachableRenderServerIsNamedAsTheCause) {
  hostrun::TestFolder folder;
  const std::string project = folder.Write("p.splx", R"({"application": "Splica", "sources": [
      {"id": "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10", "duration": 1, "frame": {"width": 16, "height": 16}}]})");
  // Each reason is only the last part of the path that the test made up, enough to show that the
  // message says what could not be reached.
  const struct {
    const char* what;
    std::string environment;
    std::string reason;
  } cases[] = {
      {"no server at the socket", "VEYRA_LINK=socket:" + folder.Quoted("none.sock"), "none.sock"},
      {"a missing server program", "VEYRA_LINK=spawn VEYRA_RENDER_SERVER=" + folder.Quoted("no-server"), "no-server"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.what);
    // Also when the item is chosen by name, which needs the server's list of items.
    for (const std::string selector : {"", " --source Untitled"}) {
      SCOPED_TRACE(selector);
      // Tracing the link puts a line on standard error for each failed attempt, which is how the
      // test can count them from outside.
      const auto result = RunHost("info " + project + selector, each.environment + " VEYRA_TRACE=VeyraLink:0");
      EXPECT_EQ(result.status, 1);
      // One attempt: a server that never answers its hello is waited for once, not
      // again by the plug-in after the tool's own look at the project.
      std::size_t attempts = 0;
      // Each search starts one past the last hit, so every trace line is counted once.
      for (auto at = result.err.find("<VeyraLink> <0> cannot reach"); at != std::string::npos;
           at = result.err.find("<VeyraLink> <0> cannot reach", at + 1))
        ++attempts;
      EXPECT_EQ(attempts, 1u) << result.err;
      EXPECT_NE(result.err.find("veyra-host info: error 0xa00703e9: No render server could be reached for "),
                std::string::npos)
          << result.err;
      EXPECT_NE(result.err.find(each.reason), std::string::npos) << result.err;
      EXPECT_EQ(result.err.find("could not open"), std::string::npos) << result.err;
      // Neither wording that blames the project may appear, since the file was never the problem.
      EXPECT_EQ(result.err.find("cannot be read"), std::string::npos) << result.err;
    }
  }
}

// What would fail every example alike stops the demo before it starts, said once.
TEST(HostToolSettings, TheDemoSaysOnceWhatStopsEveryExample) {
  hostrun::TestFolder folder;
  const struct {
    std::string environment;
    std::string said;
  } cases[] = {
      {"VEYRA_LINK=bogus", "veyra-host demo: error 0xa00f0001: VEYRA_LINK=bogus is not a link transport"},
      {"VEYRA_EXAMPLES=" + folder.Quoted("none"),
       "veyra-host demo: error 0xa00f0003: There is no folder of examples at " + (folder.Path() / "none").string() +
           " (VEYRA_EXAMPLES)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.environment);
    // The output folder is named but not created, so its absence at the end shows that the demo
    // stopped before it wrote anything.
    const auto result = RunHost("demo --out " + folder.Quoted("tour"), c.environment);
    EXPECT_EQ(result.status, 1);
    const auto at = result.err.find(c.said);
    EXPECT_NE(at, std::string::npos) << result.err;
    // The expected sentence contains the word error itself, so the second search begins after it.
    // A single example failing later for the same cause would bring the word up again.
    EXPECT_EQ(result.err.find("error", at + c.said.size()), std::string::npos) << "said once\n" << result.err;
    EXPECT_TRUE(result.out.empty()) << result.out;
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "tour"));
  }
}

// A misspelt transport gets the nearest accepted one.
TEST(HostToolSettings, AMisspeltLinkSettingGetsTheNearestTransport) {
  // The first three values are close to an accepted one: letters swapped, capitals, a path left
  // out. For tcp:1234 nothing is near, and the expected text ends right after the list of
  // transports to show that no guess is added.
  const struct {
    const char* value;
    const char* guess;
  } cases[] = {{"spwan", "(did you mean spawn?)."}, {"INPROC", "(did you mean inproc?)."},
               {"socket", "(did you mean socket:PATH?)."}, {"tcp:1234", "or socket:PATH.\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // The project does not exist, yet the message must be about the setting: the link is judged
    // before the file is looked at.
    const auto result = RunHost("info nowhere.splx", std::string("VEYRA_LINK=") + c.value);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(c.guess), std::string::npos) << result.err;
  }
}

// Every setting the tool, the plug-in and the platform read from the environment says
// once, on standard error, when it has a value that cannot be used, naming the variable
// and what is done instead; the run goes on. The polling setting is read by both
// processes of the spawned link, and still said once.
TEST(HostToolSettings, ASettingThatCannotBeUsedIsSaidOnceWithWhatIsDoneInstead) {
  // The project is needed only by the cases that run info, where the link is really used.
  hostrun::TestFolder folder;
  const std::string project = folder.Write("p.splx", R"({"application": "Splica", "sources": [
      {"id": "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10", "duration": 1, "frame": {"width": 16, "height": 16}}]})");
  // 4294967301 is 2^32 + 5: cut to 32 bits it would become 5, the default host kind, and the
  // mistake would go unnoticed but for the warning. The polling time shows two ways to recover: a
  // word gives the default of 100 µs, while 20000, a number that is too large, is lowered to the
  // most allowed, 10000.
  const struct {
    const char* environment;
    const char* command;  // "info" runs on the project over the link
    // Either the whole line or a part of it that no other message contains; a line break at its
    // end also fixes where the message stops.
    std::string said;
  } cases[] = {
      {"VEYRA_HOST_KIND=' 8'", "types", "warning: VEYRA_HOST_KIND=\" 8\" is not a whole number; host kind 5, the default, is used\n"},
      {"VEYRA_HOST_KIND=8x", "types", "warning: VEYRA_HOST_KIND=\"8x\" is not a whole number; host kind 5"},
      {"VEYRA_HOST_KIND=4294967301", "types", "VEYRA_HOST_KIND=\"4294967301\" is outside -2147483648 to 2147483647; host kind 5"},
      {"VEYRA_DEBUG_DB='junk;AllowVeyraToOwnProjectType=true'", "types",
       "VEYRA_DEBUG_DB=\"junk;AllowVeyraToOwnProjectType=true\" has the entry \"junk\", which is not key=value; that "
       "entry is ignored\n"},
      {"VEYRA_DEBUG_DB=AllowVeyraToOwnProjectTyp=true", "types",
       "names \"AllowVeyraToOwnProjectTyp\", an entry the plug-in does not read (did you mean "
       "AllowVeyraToOwnProjectType?); that entry does nothing\n"},
      {"VEYRA_DEBUG_DB=AllowVeyraToOwnProjectType=yes", "types",
       "warning: VEYRA_DEBUG_DB entry AllowVeyraToOwnProjectType=\"yes\" is neither true nor false; it counts as false\n"},
      {"VEYRA_LANGUAGE=fr", "types",
       "warning: VEYRA_LANGUAGE=\"fr\" names a language without texts (there are en, de); the texts are in English\n"},
      {"VEYRA_TRACE_STDERR=maybe", "types",
       "warning: VEYRA_TRACE_STDERR=\"maybe\" is neither 0 nor 1; trace lines go to standard error\n"},
      {"VEYRA_TRACE=VeyraMdia:3", "types",
       "VEYRA_TRACE: VeyraMdia: no lines are traced under this category (the categories are VeyraMedia, VeyraLink, "
       "VeyraRenderServer and Hulm); did you mean VeyraMedia?\n"},
      {"VEYRA_LINK_SPIN_US=fast", "info",
       "warning: VEYRA_LINK_SPIN_US=\"fast\" is not a whole number of microseconds from 0 to 10000; the link polls for "
       "100 µs, the default\n"},
      {"VEYRA_LINK=spawn VEYRA_LINK_SPIN_US=20000", "info",
       "warning: VEYRA_LINK_SPIN_US=\"20000\" is more than 10000; the link polls for 10000 µs, the most\n"},
      {"VEYRA_FRAME_CACHE_MB=lots", "demo", "warning: VEYRA_FRAME_CACHE_MB=\"lots\" is not a whole number of MiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.environment);
    const std::string command = c.command;
    // Each setting is tried with a command that reads it: the cheap types command where that is
    // enough, info for the link, and demo for the frame cache.
    const std::string arguments = command == "info"   ? "info " + project
                                  : command == "demo" ? "demo --out " + folder.Quoted("tour")
                                                      : "types";
    const auto result = RunHost(arguments, c.environment);
    // A setting that cannot be used is only a warning, so the command still has to succeed.
    EXPECT_EQ(result.status, 0) << result.err;
    const auto at = result.err.find(c.said);
    EXPECT_NE(at, std::string::npos) << result.err;
    // Only a message that was found has a place after which a second one can be looked for.
    if (at != std::string::npos) {
      EXPECT_EQ(result.err.find(c.said, at + 1), std::string::npos) << "said twice: " << result.err;
    }
  }
  // Usable values pass without a word.
  for (const char* environment : {"VEYRA_HOST_KIND=8", "VEYRA_LANGUAGE=de_DE.UTF-8", "VEYRA_TRACE_STDERR=off",
                                  "VEYRA_DEBUG_DB=AllowVeyraToOwnProjectType=false", "VEYRA_TRACE=VeyraLink:-1"}) {
    // These values look unusual but are accepted: a full locale name for the language, off instead
    // of 0, and a negative trace level.
    SCOPED_TRACE(environment);
    const auto result = RunHost("types", environment);
    EXPECT_EQ(result.status, 0);
    // Standard error must be entirely empty, so a warning about any other variable would fail here
    // too.
    EXPECT_EQ(result.err, "");
  }
}

// A trace level beyond int's range is refused and said, not wrapped into another level.
TEST(HostToolSettings, ATraceLevelBeyondIntIsRefusedAndSaid) {
  hostrun::TestFolder folder;
  const std::string project = folder.Write("p.splx", R"({"application": "Splica", "sources": [
      {"id": "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10", "duration": 1, "frame": {"width": 16, "height": 16}}]})");
  // 4294967306 is 2^32 + 10, so a level cut to 32 bits would silently become 10. The frames
  // command gives the plug-in real work to do, during which trace lines could appear.
  const auto result = RunHost("frames " + project + " --frames 0:1 --out " + folder.Quoted("frames"),
                              "VEYRA_LINK=inproc VEYRA_TRACE=VeyraMedia:4294967306");
  // The bad item is dropped from the setting, and the frames are still written.
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.err.find("VEYRA_TRACE: VeyraMedia:4294967306: the level is outside -2147483648 to 2147483647; "
                            "the item is ignored\n"),
            std::string::npos)
      << result.err;
  // Trace lines carry their category in angle brackets. Finding none shows that the refused level
  // did not switch the category on in some other way.
  EXPECT_EQ(result.err.find("<VeyraMedia>"), std::string::npos) << result.err;
}

}  // namespace
