// veyra-host stills, segments and the pixel formats of info, run as a user would on
// project files written from docs/ alone: the still ranges cut to the span in seconds
// and ticks, the segments with the editor's clip identifier and the clip stream's
// instance identifier, the per-range pixel formats, clips that are not editor
// sequences, and bad spans.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "HostRun.h"

namespace {

using hostrun::RunHost;
using hostrun::RunResult;

// The 64-bit type matters: eleven seconds are 7761600000 ticks, past 32 bits. Expectations
// multiply before they divide, so 3 * kTicksPerSecond / 2 stays exact at 1058400000.
constexpr std::int64_t kTicksPerSecond = 705600000;

// A sequence of 12 s at 25 frames per second, as docs/link-project-format.md writes one.
std::string Sequence(const std::string& application, const std::string& members) {
  // The caller's members are pasted unescaped after a comma, so they must be valid JSON members
  // with neither a leading nor a trailing comma. The source's own format, BGRA, is what the tests
  // expect wherever the timeline names none.
  return R"({"application": ")" + application + R"(", "sources": [{"id": "11111111-2222-4333-8444-555555555555",
    "name": "Cut", "duration": 12, "frameRate": 25, "frame": {"x": 0, "y": 0, "width": 320, "height": 180},
    "pixelFormats": ["BGRA"], )" + members + "}]}";
}

// Times come in three notations: the fraction 1/2, plain seconds, and ticks, where 3528000000 /
// 705600000 gives 5 s. The timeline stops at 8 s of 12 to leave a rest without an entry, and clip
// 40 appears twice to show what its segments share.
const char* const kMembers = R"("stillRanges": [["1/2", 2], [{"ticks": 3528000000}, 6]],
    "timeline": [{"start": 0, "end": 4, "pixelFormats": ["ARGB"]}, {"start": 4, "end": 8, "pixelFormats": ["BGRA", "ARGB"]}],
    "segments": [{"clipID": 40, "start": 0, "end": 3, "clipPath": "/media/one.mov", "mediaStart": 10, "mediaEnd": 13},
                 {"clipID": 41, "start": 3, "end": 9},
                 {"clipID": 40, "start": 9, "end": 12}])";

// ASSERT macros need a function returning void, so a bad status is recorded here and the test goes
// on. With exceptions turned off, text that is not JSON yields a discarded value, which then fails
// the caller's comparisons.
nlohmann::json JSONOf(const RunResult& result) {
  EXPECT_EQ(result.status, 0) << result.err;
  return nlohmann::json::parse(result.out, nullptr, false);
}

class HostSequenceCommands : public ::testing::Test {
 protected:
  // GoogleTest constructs the fixture anew for each test, so no two tests share this object.
  hostrun::TestFolder folder;
};

TEST_F(HostSequenceCommands, StillsPrintsTheRangesInSecondsAndTicksCutToTheSpan) {
  const std::string project = folder.Write("cut.splx", Sequence("Splica", kMembers));
  const auto whole = JSONOf(RunHost("stills " + project + " --json"));
  // The whole object is compared, so an extra range or key fails too. The ticks are the seconds
  // times 705600000: 0.5 s is 352800000 and 6 s is 4233600000.
  EXPECT_EQ(whole, nlohmann::json::parse(R"({"ranges": [
      {"start": 0.5, "end": 2.0, "startTicks": 352800000, "endTicks": 1411200000},
      {"start": 5.0, "end": 6.0, "startTicks": 3528000000, "endTicks": 4233600000}]})"));
  // This span cuts both ranges on one side: 0.5 to 2 becomes 1.5 to 2, and 5 to 6 becomes 5 to
  // 5.5.
  const auto cut = JSONOf(RunHost("stills " + project + " --from 1.5 --to 5.5 --json"));
  ASSERT_EQ(cut["ranges"].size(), 2u);
  EXPECT_EQ(cut["ranges"][0]["startTicks"], 3 * kTicksPerSecond / 2);
  EXPECT_EQ(cut["ranges"][1]["endTicks"], 11 * kTicksPerSecond / 2);
  // The span from 2 to 5 meets the first range only at its end and the second only at its start.
  // Touching is not overlapping, so no range of zero length may be listed.
  const RunResult text = RunHost("stills " + project + " --from 2 --to 5");
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("0 still ranges of \"Cut\" from 2 s to 5 s"), std::string::npos) << text.out;
}

TEST_F(HostSequenceCommands, SegmentsShowTheClipIdentifierAndOneInstancePerClip) {
  const std::string project = folder.Write("cut.splx", Sequence("Splica", kMembers));
  const auto json = JSONOf(RunHost("segments " + project + " --from 0 --to 12 --json"));
  const auto& segments = json["segments"];
  // This has to stop the test on a wrong count, because the lines below index the first three
  // entries.
  ASSERT_EQ(segments.size(), 3u);
  EXPECT_EQ(segments[0]["clipID"], 40);
  EXPECT_EQ(segments[1]["clipID"], 41);
  EXPECT_EQ(segments[2]["clipID"], 40);
  // Two null identifiers would also compare equal in the next check, so it must first be certain
  // that there is a number.
  ASSERT_TRUE(segments[0]["instanceID"].is_number());
  // The instance belongs to the clip and not to the segment: clip 40 from 0 to 3 s and again from
  // 9 to 12 s has one instance, and clip 41 another.
  EXPECT_EQ(segments[0]["instanceID"], segments[2]["instanceID"]);
  EXPECT_NE(segments[0]["instanceID"], segments[1]["instanceID"]);
  EXPECT_EQ(segments[0]["startTicks"], 0);
  EXPECT_EQ(segments[0]["endTicks"], 3 * kTicksPerSecond);
  EXPECT_EQ(segments[0]["clipPath"], "/media/one.mov");
  EXPECT_EQ(segments[0]["mediaEnd"], 13.0);
  // The span lies wholly inside the segment from 3 to 9 s, so neither segment of clip 40 may
  // appear.
  const auto part = JSONOf(RunHost("segments " + project + " --from 3.5 --to 4 --json"));
  ASSERT_EQ(part["segments"].size(), 1u);
  EXPECT_EQ(part["segments"][0]["clipID"], 41);
  const RunResult text = RunHost("segments " + project + " --from 0 --to 12");
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("3 smart-render segments of \"Cut\" from 0 s to 12 s:"), std::string::npos) << text.out;
  // The expected text stops before the instance number, since no particular value is promised,
  // only the relations checked above.
  EXPECT_NE(text.out.find("  3 s - 9 s  clip 41 (clip stream instance "), std::string::npos) << text.out;
}

TEST_F(HostSequenceCommands, InfoListsThePixelFormatsRangeByRange) {
  const std::string project = folder.Write("cut.splx", Sequence("Splica", kMembers));
  const auto json = JSONOf(RunHost("info " + project + " --json"));
  const auto& ranges = json["timelinePixelFormats"];
  // Two timeline entries give three ranges: 0 to 4 s, 4 to 8 s, and the uncovered rest from 8 to
  // 12 s, which takes the source's own BGRA.
  ASSERT_EQ(ranges.size(), 3u) << ranges.dump();
  EXPECT_EQ(ranges[0]["end"], 4.0);
  EXPECT_EQ(ranges[0]["formats"], nlohmann::json::parse(R"([{"fourcc": "ARGB", "properties": 245760}])"));
  EXPECT_EQ(ranges[1]["startTicks"], 4 * kTicksPerSecond);
  // Only the count is checked for the range with two formats, so their order is left open here.
  EXPECT_EQ(ranges[1]["formats"].size(), 2u);
  EXPECT_EQ(ranges[2]["formats"], nlohmann::json::parse(R"([{"fourcc": "BGRA", "properties": 245760}])"));
  EXPECT_EQ(ranges[2]["end"], 12.0);
  const RunResult text = RunHost("info " + project);
  ASSERT_EQ(text.status, 0) << text.err;
  // The line break in the expected text shows that ARGB is the only format on the line.
  EXPECT_NE(text.out.find("  pixel formats       0 s - 4 s: ARGB\n"), std::string::npos) << text.out;
}

// The server sends overlapping timeline entries as the file gives them; the plug-in
// keeps the reply and looks each time up in it (the later entry from its start on).
TEST_F(HostSequenceCommands, OverlappingTimelineEntriesAreUsed) {
  const std::string project = folder.Write(
      "cut.splx", Sequence("Splica", R"("timeline": [{"start": 0, "end": 6, "pixelFormats": ["ARGB"]},
                                                      {"start": 4, "end": 8, "pixelFormats": ["BGRF"]}])"));
  const auto json = JSONOf(RunHost("info " + project + " --json"));
  const auto& ranges = json["timelinePixelFormats"];
  ASSERT_EQ(ranges.size(), 3u) << ranges.dump();
  // The first entry runs to 6 s in the file, but its range ends at 4 s, where the second entry
  // begins. Between 4 and 6 s BGRF therefore wins over ARGB.
  EXPECT_EQ(ranges[0]["end"], 4.0);
  EXPECT_EQ(ranges[0]["formats"][0]["fourcc"], "ARGB");
  EXPECT_EQ(ranges[1]["end"], 8.0);
  EXPECT_EQ(ranges[1]["formats"][0]["fourcc"], "BGRF");
  EXPECT_EQ(ranges[2]["formats"][0]["fourcc"], "BGRA");
}

TEST_F(HostSequenceCommands, AClipOfAnotherApplicationHasNoStillsSegmentsOrTimeline) {
  // The members are the same as in the tests above; only the application and the file's extension
  // differ, so these alone account for the empty answers. JSONOf also expects status 0: having
  // nothing to list is not a failure.
  const std::string project = folder.Write("comp.vtp", Sequence("Vitrel", kMembers));
  EXPECT_EQ(JSONOf(RunHost("stills " + project + " --json")), nlohmann::json::parse(R"({"ranges": []})"));
  EXPECT_EQ(JSONOf(RunHost("segments " + project + " --from 0 --to 12 --json")), nlohmann::json::parse(R"({"segments": []})"));
  const auto info = JSONOf(RunHost("info " + project + " --json"));
  // The timeline entries are passed over, so one range with the source's format is left.
  ASSERT_EQ(info["timelinePixelFormats"].size(), 1u);
  EXPECT_EQ(info["timelinePixelFormats"][0]["formats"], nlohmann::json::parse(R"([{"fourcc": "BGRA", "properties": 245760}])"));
}

TEST_F(HostSequenceCommands, BadSpansAreUsageErrors) {
  const std::string project = folder.Write("cut.splx", Sequence("Splica", kMembers));
  // A span needs both ends: segments refuses to run without them, and stills, which may go without
  // a span, refuses half of one. A time of 1e12 s would be about 7.1e20 ticks, beyond 64 bits, and
  // nan would slip through a plain comparison of the two ends because it compares false with every
  // number.
  for (const std::string& arguments : {"segments " + project, "segments " + project + " --from 1",
                                      "stills " + project + " --to 1", "stills " + project + " --from 2 --to 1",
                                      "segments " + project + " --from x --to 1", "stills " + project + " --from 0 --to 1e12",
                                      "segments " + project + " --from nan --to 1"}) {
    SCOPED_TRACE(arguments);
    const RunResult result = RunHost(arguments);
    // Status 2 marks a mistake on the command line; failures while working on a project end with
    // 1.
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_TRUE(result.out.empty()) << result.out;
  }
  // The reason follows the tool's "veyra-host COMMAND: " once, naming what was typed.
  const RunResult reversed = RunHost("stills " + project + " --from 2 --to 1/2");
  EXPECT_NE(reversed.err.find("veyra-host stills: --to 1/2 lies before --from 2\n"), std::string::npos) << reversed.err;
}

}  // namespace
