// veyra-host check, captions, watch and settings driven as a user would, on link
// project files written from docs/ alone.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "HostRun.h"

namespace {

using hostrun::RunHost;
using hostrun::RunResult;

// This is the id of the one source in each project that Sequence() builds. The check cases pass
// kLinkedID to --item instead, so a circular dependency is found through the "links" list and not
// because the item is the source itself.
const std::string kSequenceID = "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10";
const std::string kLinkedID = "11111111-2222-4333-8444-555566667777";

// The text of `extra` lands inside the source object, right after "frameRate": 24, and nothing is
// escaped. It must be empty or start with a comma: `, "workIn": 2` gives `"frameRate": 24,
// "workIn": 2}]}`.
std::string Sequence(const std::string& extra) {
  return R"({"application": "Splica", "sources": [{"id": ")" + kSequenceID +
         R"(", "name": "Sequence 01", "duration": 10, "frameRate": 24)" + extra + "}]}";
}
// The counterpart to Sequence(): a project of the other application, with neither links nor
// captions. Its source id is spelled out again in the settings test, so the two must change
// together.
const std::string kComposition =
    R"({"application": "Vitrel", "sources": [{"id": "2b7e1516-28ae-4d2a-a6f7-158809cf4f3c", "name": "Comp 1", "duration": 5, "frameRate": 25}]})";

// Each RunHost call in these tests takes these options. The two tests that go through RunShell put
// `timeout 60` into their own command line instead.
hostrun::HostRunOptions Limited(int seconds = 60) {
  hostrun::HostRunOptions options;
  options.timeLimitSeconds = seconds;
  options.failOnSanitizerReport = true;
  return options;
}

class LinkCommands : public ::testing::Test {
 protected:
  hostrun::TestFolder folder;
};

TEST_F(LinkCommands, CheckPrintsTheThreeAnswersAsJSON) {
  const auto linking = folder.Write("edit.splx", Sequence(R"(, "links": [")" + kLinkedID + R"("], "maximumRenderQuality": true)"));
  const auto plain = folder.Write("plain.splx", Sequence(""));
  const auto comp = folder.Write("comp.vtp", kComposition);
  struct Case {
    std::string arguments;
    std::string json;
  };
  // Without --item the circular answer is null, not false, because the question was not put. Host
  // kind 11 turns both link answers to false for a project that does hold the link, while its
  // render quality stays true. The composition reports maximum quality although its project text
  // has no such key.
  const Case cases[] = {
      {linking + " --item " + kLinkedID, R"({"circularDependency":true,"containsLink":true,"maximumRenderQuality":true})"},
      {linking, R"({"circularDependency":null,"containsLink":true,"maximumRenderQuality":true})"},
      {plain + " --item " + kLinkedID, R"({"circularDependency":false,"containsLink":false,"maximumRenderQuality":false})"},
      {plain + " --item " + kLinkedID + " --host-kind 8",
       R"({"circularDependency":false,"containsLink":false,"maximumRenderQuality":false})"},
      {linking + " --item " + kLinkedID + " --host-kind 11",
       R"({"circularDependency":false,"containsLink":false,"maximumRenderQuality":true})"},
      {comp, R"({"circularDependency":null,"containsLink":false,"maximumRenderQuality":true})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const RunResult result = RunHost("check " + c.arguments + " --json", Limited());
    EXPECT_EQ(result.status, 0) << result.err;
    // The whole output is compared, so the order of the keys, the lack of blanks and the single
    // newline at the end are all part of what is held fixed.
    EXPECT_EQ(result.out, c.json + "\n");
  }
  // The same project without --json: the null of the second case above is worded as "not asked (no
  // --item)", and true as "yes".
  const RunResult text = RunHost("check " + linking, Limited());
  EXPECT_EQ(text.out,
            "circular dependency     not asked (no --item)\ncontains links          yes\nmaximum render quality  yes\n");
  // A malformed identifier is a mistake in the command line and ends with status 2. Status 1 is
  // what the other tests expect when a well-formed command fails.
  const RunResult bad = RunHost("check " + linking + " --item 12345", Limited());
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("option --item takes an identifier"), std::string::npos) << bad.err;
}

TEST_F(LinkCommands, CaptionsWritesTheCuesAsWebVTT) {
  // In the raw string each \n stays a backslash and an n, which the JSON parser turns into a line
  // break; a real line break would not be valid inside a JSON string. The cue name "intro" and the
  // setting "align:start" are there to be dropped: the expected file keeps only times and text.
  const auto project = folder.Write(
      "cc.splx", Sequence(R"(, "captions": "WEBVTT\n\nintro\n00:00:01.000 --> 00:00:02.501\nHello\n\n01:02:03.000 --> 01:02:04.000 align:start\nTwo\nlines\n")"));
  const RunResult result = RunHost("captions " + project + " --out " + folder.Quoted("out.vtt"), Limited());
  ASSERT_EQ(result.status, 0) << result.err;
  std::ifstream file(folder / "out.vtt", std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(file), {}};
  EXPECT_EQ(text, "WEBVTT\n\n00:00:01.000 --> 00:00:02.501\nHello\n\n01:02:03.000 --> 01:02:04.000\nTwo\nlines\n");
}

// An --out that cannot be written says why: a folder, a missing folder.
TEST_F(LinkCommands, CaptionsToAPlaceThatCannotBeWrittenSayWhy) {
  // The captions are valid, so the output path is the only thing left that can make the command
  // fail.
  const auto project = folder.Write(
      "cc.splx", Sequence(R"(, "captions": "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nHello\n")"));
  // The folder has to exist before the runs, since the first two cases aim --out at it. The folder
  // "missing" is deliberately not created.
  std::filesystem::create_directories(folder / "taken.vtt");
  // Each reason starts with the end of the path and its closing quote, which ties the reason to
  // the path without spelling out the test folder. The second case also holds that the slash is
  // kept in the message.
  const struct {
    const char* name;
    std::string out;
    std::string reason;
  } cases[] = {
      {"a folder", "taken.vtt", "taken.vtt\": Is a directory."},
      {"a folder with a slash", "taken.vtt/", "taken.vtt/\": Is a directory."},
      {"a missing folder", "missing/out.vtt", "out.vtt\": No such file or directory."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult result = RunHost("captions " + project + " --out " + folder.Quoted(c.out), Limited());
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("error 0xa00f0001: Cannot write \""), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
  }
}

TEST_F(LinkCommands, CaptionsOfAClipWithoutThemFailAndWriteNothing) {
  // Three ways to have no usable captions: a composition, a sequence without the key, and a text
  // in SRT form, with a numbered cue, commas before the milliseconds and no WEBVTT header.
  const std::string projects[] = {folder.Write("comp.vtp", kComposition), folder.Write("none.splx", Sequence("")),
                                  folder.Write("srt.splx", Sequence(R"(, "captions": "1\n00:00:01,000 --> 00:00:02,000\nHi\n")"))};
  for (const auto& project : projects) {
    SCOPED_TRACE(project);
    const RunResult result = RunHost("captions " + project + " --out " + folder.Quoted("out.vtt"), Limited());
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("error 0xa00f000c: "), std::string::npos) << result.err;
    // All three runs share one output name, so a file left by one project would also fail the
    // check for those after it.
    EXPECT_FALSE(std::filesystem::exists(folder / "out.vtt"));
  }
}

TEST_F(LinkCommands, SettingsSetsTheGuideLayersWithoutAskingAndRefusesOtherClips) {
  const auto comp = folder.Write("comp.vtp", kComposition);
  const RunResult on = RunHost("settings " + comp + " --set guide-layers=on", Limited());
  ASSERT_EQ(on.status, 0) << on.err;
  // The two positions serve as starting points for the searches below, so the value true must come
  // after the "after" label. They are asserted first because a search from npos finds nothing and
  // would hide the real cause.
  const auto before = on.out.find("before  source 2b7e1516-28ae-4d2a-a6f7-158809cf4f3c  options ");
  const auto after = on.out.find("after   source 2b7e1516-28ae-4d2a-a6f7-158809cf4f3c  options ");
  ASSERT_NE(before, std::string::npos) << on.out;
  ASSERT_NE(after, std::string::npos) << on.out;
  EXPECT_NE(on.out.find("\"renderguidelayers\":false", before), std::string::npos);
  EXPECT_NE(on.out.find("\"renderguidelayers\":true", after), std::string::npos);
  EXPECT_NE(on.out.find("accepted\n"), std::string::npos);

  const RunResult sequence = RunHost("settings " + folder.Write("edit.splx", Sequence("")) + " --set guide-layers=on", Limited());
  EXPECT_EQ(sequence.status, 1);
  EXPECT_NE(sequence.err.find("error 0xa00f000c: "), std::string::npos) << sequence.err;
  // A value that is neither on nor off counts as a command line mistake, status 2, unlike the
  // refused sequence above, which ends with status 1.
  EXPECT_EQ(RunHost("settings " + comp + " --set guide-layers=maybe", Limited()).status, 2);
}

TEST_F(LinkCommands, SettingsInTheTerminalTakesTheAnswersOfStandardInput) {
  const auto comp = folder.Write("comp.vtp", kComposition);
  struct Case {
    const char* input;
    const char* guideLayers;
    const char* ending;
  };
  // The doubled backslashes leave \n for the shell's printf to expand. In the first case "2" picks
  // On by its number and the empty line accepts. In the second "maybe" is passed over and the next
  // line is read. In the last two "on" was chosen but not accepted, so the value stays false.
  const Case cases[] = {
      {"2\\n\\n", "true", "accepted\n"},
      {"maybe\\non\\nok\\n", "true", "accepted\n"},
      {"on\\ncancel\\n", "false", "cancelled"},
      {"on\\n", "false", "cancelled"},  // the input ends: the window is closed
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    // A pipeline ends with the status of its last command, so the status checked below is that of
    // the host tool under timeout and not that of printf.
    const RunResult result = hostrun::RunShell(std::string("printf '") + c.input + "' | timeout 60 '" + VEYRA_HOST_BINARY +
                                               "' settings " + comp);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("Vitrel Composition Render Settings\n  Guide Layers:   [1 Off]   2 On \n"), std::string::npos)
        << result.err;
    // The inner find skips the "before" part, which carries the same key. If "after" is not
    // printed at all, the search starts at npos and the expectation fails as well.
    EXPECT_NE(result.out.find(std::string("\"renderguidelayers\":") + c.guideLayers, result.out.find("after")),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find(c.ending), std::string::npos) << result.out;
  }
}

// Each change is made once the tool has told the one before it (the shell waits for each
// line, at most 30 s), then Ctrl-C ends the watch with status 0.
TEST_F(LinkCommands, WatchPrintsChangedAndDeletedAsTheFileChanges) {
  const std::string path = (folder / "edit.splx").string();
  folder.Write("edit.splx", Sequence(""));
  const std::string out = (folder / "watch.out").string(), err = (folder / "watch.err").string();
  // printf '%s' writes the text as it is, without expanding percent signs or backslashes. Text and
  // path stand in single quotes, so neither may contain one.
  const auto put = [&](const std::string& text) { return "printf '%s' '" + text + "' > '" + path + "'"; };
  // until_said FILE WORD COUNT polls until at least COUNT lines of FILE hold WORD; 3000 rounds of
  // 0.01 s make the limit, after which it kills the watch and exits with 9. Counts run over the
  // whole file, so the second deletion waits for "deleted 2". The first wait is for "watching", so
  // that the first change cannot come before the watch has begun. The final wait hands the status
  // of the watch to the script.
  const std::string script =
      "until_said() { n=0; while c=$(grep -c \"$2\" \"$1\" 2>/dev/null); [ \"${c:-0}\" -lt $3 ]; do n=$((n+1)); "
      "[ $n -gt 3000 ] && { kill $pid; echo \"no $3 x $2 in $1\" >&2; exit 9; }; sleep 0.01; done; }; "
      "timeout 60 '" + std::string(VEYRA_HOST_BINARY) + "' watch '" + path + "' >'" + out + "' 2>'" + err + "' & pid=$!; " +
      "until_said '" + err + "' watching 1; " + put(Sequence(R"(, "workIn": 2)")) + "; until_said '" + out +
      "' changed 1; rm '" + path + "'; until_said '" + out + "' deleted 1; echo '{ nonsense' > '" + path +
      "'; until_said '" + out + "' deleted 2; " + put(Sequence(R"(, "workIn": 3)")) + "; until_said '" + out +
      "' changed 2; kill -INT $pid; wait $pid";
  const RunResult result = hostrun::RunShell(script);
  std::ifstream printed(out), said(err);
  const std::string lines((std::istreambuf_iterator<char>(printed)), {});
  const std::string notes((std::istreambuf_iterator<char>(said)), {});
  EXPECT_EQ(result.status, 0) << result.err << notes;
  // Unreadable content is reported as deleted, even right after a real deletion, and a valid file
  // then counts as changed. The exact comparison also rules out repeated lines.
  EXPECT_EQ(lines, "changed Sequence 01\ndeleted Sequence 01\ndeleted Sequence 01\nchanged Sequence 01\n") << notes;
  EXPECT_NE(notes.find("watching \"Sequence 01\""), std::string::npos) << notes;
  EXPECT_EQ(RunHost("watch '" + path + "' --for 0", Limited()).status, 2);
}

}  // namespace
