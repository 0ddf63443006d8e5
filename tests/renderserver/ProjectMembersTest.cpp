// Members of a link project file that the reader does not know, at every level: each is
// named with the nearest known member of its level, and otherwise ignored.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "renderserver/ProjectFileReader.h"

namespace {

using nlohmann::json;
using veyra::renderserver::ParseProjectJSON;

// A Splica project whose one source holds every member a source knows, each level's
// members included, and faults with every member a fault knows.
json EveryMember() {
  return json::parse(R"({"application": "Splica", "version": 1, "sources": [{
    "id": "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10", "name": "Seq", "kind": "sequence",
    "duration": {"ticks": 7056000000}, "frameRate": "24000/1001",
    "frame": {"x": 0, "y": 0, "width": 64, "height": 36}, "pixelAspectRatio": 1, "fieldType": 0,
    "nativeFieldType": 0, "dropFrame": false, "start": {"ticks": 0}, "workIn": {"ticks": 0},
    "workOut": {"ticks": 705600000}, "tickCount": {"ticks": 7056000000},
    "pixelFormats": ["BGRA", {"fourcc": "BGRF", "properties": 245760}],
    "alphaMatte": [0, 0, 0], "audio": {"sampleRate": 48000, "channels": [100, 101], "tones": [440], "amplitude": 0.5},
    "xmp": "<x/>", "captions": "WEBVTT", "maximumRenderQuality": true,
    "stillRanges": [[{"ticks": 0}, {"ticks": 100}]],
    "timeline": [{"start": {"ticks": 0}, "end": 1, "pixelFormats": [{"fourcc": "BGRA"}], "previewPixelFormats": ["BGRA"]}],
    "segments": [{"clipID": 1, "start": 0, "end": 1, "segmentOffset": {"ticks": 0}, "clipStart": 0, "clipEnd": 1,
                  "clipPath": "/m.mov", "mediaStart": 0, "mediaEnd": 1, "pixelFormats": [{"fourcc": "BGRA"}]}],
    "links": []}],
    "faults": {"RenderVideo": {"status": -1, "empty": false, "delayMs": 0, "skip": 0, "times": 0, "request": "x"},
               "GetSource": [{"status": -1}, {"times": 0}]}})");
}

TEST(ProjectMembersTest, AFileOfKnownMembersAtEveryLevelHasNone) {
  const auto read = ParseProjectJSON(EveryMember().dump(), "p.splx");
  ASSERT_TRUE(read.model) << read.error;
  EXPECT_EQ(read.warnings, std::vector<std::string>());
}

TEST(ProjectMembersTest, EachUnknownMemberIsNamedWithTheNearestOfItsLevel) {
  const struct {
    const char* pointer;  // where the member goes (a JSON pointer to its object)
    const char* name;
    std::string said;
  } cases[] = {
      {"", "Sources", "p.splx: Sources: unknown member; did you mean sources?"},
      {"", "fault", "p.splx: fault: unknown member; did you mean faults?"},
      {"", "comment", "p.splx: comment: unknown member"},
      {"/sources/0", "framerate", "p.splx: sources[0].framerate: unknown member; did you mean frameRate?"},
      {"/sources/0", "Audio", "p.splx: sources[0].Audio: unknown member; did you mean audio?"},
      {"/sources/0", "workout", "p.splx: sources[0].workout: unknown member; did you mean workOut?"},
      {"/sources/0/frame", "hieght", "p.splx: sources[0].frame.hieght: unknown member; did you mean height?"},
      {"/sources/0/audio", "sample_rate", "p.splx: sources[0].audio.sample_rate: unknown member; did you mean sampleRate?"},
      {"/sources/0/duration", "tick", "p.splx: sources[0].duration.tick: unknown member; did you mean ticks?"},
      {"/sources/0/stillRanges/0/1", "Ticks", "p.splx: sources[0].stillRanges[0][1].Ticks: unknown member; did you mean ticks?"},
      {"/sources/0/pixelFormats/1", "fourCC", "p.splx: sources[0].pixelFormats[1].fourCC: unknown member; did you mean fourcc?"},
      {"/sources/0/timeline/0", "pixelformats",
       "p.splx: sources[0].timeline[0].pixelformats: unknown member; did you mean pixelFormats?"},
      {"/sources/0/segments/0", "clipId", "p.splx: sources[0].segments[0].clipId: unknown member; did you mean clipID?"},
      {"/sources/0/segments/0/pixelFormats/0", "propertis",
       "p.splx: sources[0].segments[0].pixelFormats[0].propertis: unknown member; did you mean properties?"},
      {"/faults/RenderVideo", "staus", "p.splx: faults.RenderVideo.staus: unknown member; did you mean status?"},
      {"/faults/GetSource/1", "delay", "p.splx: faults.GetSource[1].delay: unknown member; did you mean delayMs?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    json document = EveryMember();
    document[json::json_pointer(c.pointer)][c.name] = 1;
    // Otherwise ignored: the file reads as it did.
    const auto read = ParseProjectJSON(document.dump(), "p.splx");
    ASSERT_TRUE(read.model) << read.error;
    EXPECT_EQ(read.warnings, std::vector<std::string>{c.said});
  }
}

TEST(ProjectMembersTest, ARefusedFileStillNamesTheMemberItDidNotTake) {
  const auto read = ParseProjectJSON(
      R"({"application": "Splica", "sources": [{"id": "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10", "Duration": 2}]})", "p.splx");
  EXPECT_FALSE(read.model);
  EXPECT_NE(read.error.find("needs a \"duration\""), std::string::npos) << read.error;
  EXPECT_EQ(read.warnings, std::vector<std::string>{"p.splx: sources[0].Duration: unknown member; did you mean duration?"});
}

TEST(ProjectMembersTest, AnUnknownFaultOperationIsRefusedWithTheNearestOperation) {
  const auto read = ParseProjectJSON(
      R"({"application": "Splica", "sources": [], "faults": {"RenderVidoe": {"status": -1}}})", "p.splx");
  EXPECT_FALSE(read.model);
  EXPECT_NE(read.error.find("unknown operation \"RenderVidoe\"; did you mean RenderVideo?"), std::string::npos) << read.error;
}

}  // namespace
