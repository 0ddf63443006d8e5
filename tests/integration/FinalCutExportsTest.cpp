// Final Cut Pro XML as editors' exports write it, one construct per file, written from
// the format's description: each file read through `veyra-host info` (the sequence
// opens, with its name and length) and `veyra-host segments --json` (which clip item
// shows where, what part of its media, and its media file as a path).
#include <gtest/gtest.h>

#include <boost/rational.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "NewUserSession.h"

namespace {

using integrationtest::ProjectFolder;
using integrationtest::RunHost;
using nlohmann::json;
using Fraction = boost::rational<std::int64_t>;

// Divides evenly at the rate used here: a frame at 30000/1001 frames/s is 23,543,520 ticks, so
// segment bounds can be compared as exact integers.
constexpr std::int64_t kTicksPerSecond = 705600000;
const Fraction kNtsc30(30000, 1001);
const Fraction kNtsc15(15000, 1001);

// A sequence of 64 x 36 at 29.97 frames/s (timebase 30, NTSC) holding `tracks` in its
// video, pretty-printed with values on lines of their own as some exporters write them.
std::string Sequence(const std::string& name, const std::string& duration, const std::string& tracks,
                     const std::string& encoding = "UTF-8") {
  // The encoding is only declared here; the bytes are not converted. A caller naming another
  // encoding must pass text already in it, or convert the result as Utf16LE does. Names and tracks
  // go in unescaped. The line breaks around the duration mean the reader has to trim the number.
  return "<?xml version=\"1.0\" encoding=\"" + encoding +
         "\"?>\n<!DOCTYPE xmeml>\n<xmeml version=\"5\">\n  <sequence id=\"sequence-1\">\n    <name>" + name +
         "</name>\n    <duration>\n      " + duration +
         "\n    </duration>\n    <rate>\n      <timebase>30</timebase>\n      <ntsc>TRUE</ntsc>\n    </rate>\n"
         "    <media>\n      <video>\n        <format><samplecharacteristics><width>64</width><height>36</height>"
         "</samplecharacteristics></format>\n" +
         tracks + "      </video>\n    </media>\n  </sequence>\n</xmeml>\n";
}

// A clip item at 29.97 frames/s with `numbers` (<start>, <end>, <in>, <out>) and `more`.
std::string Clip(int number, const std::string& numbers, const std::string& more) {
  // The number ends up in the item's id, and the cases expect the same number back as the
  // segment's clipID.
  return "          <clipitem id=\"clipitem-" + std::to_string(number) + "\">\n            <name>Clip " +
         std::to_string(number) + "</name>\n            <rate><timebase>30</timebase><ntsc>TRUE</ntsc></rate>\n            " +
         numbers + "\n            " + more + "\n          </clipitem>\n";
}

// The address goes in as it stands, so spaces and non-ASCII characters must be escaped by the
// caller where a case wants that.
std::string File(const std::string& id, const std::string& url) {
  return "<file id=\"" + id + "\"><name>" + id + "</name><pathurl>" + url + "</pathurl></file>";
}

// The extra elements come before the items, which lets a case put <enabled> at the head of the
// track.
std::string Track(const std::string& items, const std::string& more = "") {
  return "        <track>\n" + more + items + "        </track>\n";
}

std::string Transition(int start, int end, const std::string& alignment) {
  return "          <transitionitem>\n            <name>Cross Dissolve</name>\n            <start>" + std::to_string(start) +
         "</start>\n            <end>" + std::to_string(end) + "</end>\n            <alignment>" + alignment +
         "</alignment>\n            <effect><name>Cross Dissolve</name><effectid>Cross Dissolve</effectid></effect>\n"
         "          </transitionitem>\n";
}

// Two clip items meeting in a 20-frame transition at 50-70: the first item's media runs
// to the transition's end, the second's from its start.
std::string AcrossTransition(const std::string& alignment) {
  // The -1 marks the edge that lies in the transition, so its place has to be worked out from the
  // transition and the other numbers. Item 1 uses media 0 to 70 over sequence frames 0 to 70. Item
  // 2 uses media 20 to 120 over frames 50 to 150. Both therefore have media for all 20 frames of
  // the overlap.
  return Sequence("Dissolve", "150",
                  Track(Clip(1, "<start>0</start><end>-1</end><in>0</in><out>70</out>", File("file-1", "file:///media/a.mov")) +
                        Transition(50, 70, alignment) +
                        Clip(2, "<start>-1</start><end>150</end><in>20</in><out>120</out>", File("file-2", "file:///media/b.mov"))));
}

// The whole text in UTF-16, little-endian, behind a byte order mark; `text` is UTF-8 of
// characters below U+0800.
std::string Utf16LE(const std::string& text) {
  std::string out = "\xFF\xFE";
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned c = static_cast<unsigned char>(text[i]);
    // Joins a two-byte UTF-8 character and steps past its second byte: é is C3 A9, which gives
    // 0xE9 and is written as E9 00. Longer UTF-8 sequences would come out wrong, hence the limit
    // on the input.
    if (c >= 0xC0) c = ((c & 0x1F) << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F);
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

// Line breaks are dropped, not turned into spaces. That changes no value, because the breaks in
// Sequence's text lie between elements or around the duration's number.
std::string OnOneLine(std::string text) {
  std::string out;
  for (const char c : text)
    if (c != '\n') out += c;
  return out;
}

struct Segment {
  // The part that shows, which can be less than the item's whole span below. In the overlay case
  // item 1 spans 0 to 300 but shows only in 0 to 100 and 200 to 300, as two segments.
  std::int64_t start, end;          // sequence frames
  std::uint32_t clipID;
  std::int64_t clipStart, clipEnd;  // the clip item's span, sequence frames
  // Counted at itemRate and not at the sequence's rate: 60 sequence frames of the 15 frames/s item
  // are media frames 0 to 30.
  Fraction mediaStart, mediaEnd;    // frames of the item's rate
  Fraction itemRate;
  // Empty where the item holds a nested sequence instead of a media file.
  std::string path;
};

struct ExportCase {
  // Becomes part of the test's name, so it must be unique and use only letters, digits and
  // underscores.
  const char* name;
  std::string file;
  const char* sequenceName;
  std::int64_t frames;  // the sequence's length
  std::vector<Segment> segments;
  // Begins with a colon because the test puts the project file's path in front of it. The closing
  // line break makes the match cover the message to its end.
  std::string warning = {};  // what veyra-host says the server read otherwise or left out; empty: nothing
};

// GoogleTest finds this overload by argument type and prints the name in failures instead of the
// bytes of the struct.
void PrintTo(const ExportCase& c, std::ostream* out) { *out << c.name; }

std::vector<ExportCase> Cases() {
  const std::string a = File("file-1", "file:///media/a.mov");
  const std::string b = File("file-2", "file:///media/b.mov");
  // Fills the first 150 frames with media 30 to 180. In the 300-frame sequences where nothing else
  // shows, the rest is a gap, which yields no segment.
  const std::string half = "<start>0</start><end>150</end><in>30</in><out>180</out>";
  // For each alignment of the transition the edit point moves, and the items' in and out
  // with it; no segment covers the transition's frames.
  const auto dissolve = [](std::int64_t cut) {
    // Item 1 starts at media 0, so frames 0 to 50 show media 0 to 50. Item 2 has media 20 at frame
    // 50, so it has media 40 at frame 70 and 120 at frame 150. Those numbers hold for every
    // alignment; only the point where the two clip spans meet moves, to 50, 60 or 70.
    return std::vector<Segment>{{0, 50, 1, 0, cut, 0, 50, kNtsc30, "/media/a.mov"},
                                {70, 150, 2, cut, 150, 40, 120, kNtsc30, "/media/b.mov"}};
  };
  // Fractions round down, so 150.7 becomes 150 and 30.5 becomes 30. In the fade-in, media 20 lies
  // at frame 0, so the first frame after the transition, 20, shows media 40. In the fade-out the
  // item shows only up to frame 130, although its span runs to 150. A \x escape swallows every hex
  // digit after it, so the windows-1252 bytes must be followed by some other character, as the
  // space and the dot do here.
  return {
      {"decimal_frame_numbers",
       Sequence("Decimals", "300.0", Track(Clip(1, "<start>0.0</start><end>150.0</end><in>30.0</in><out>180.0</out>", a))),
       "Decimals", 300, {{0, 150, 1, 0, 150, 30, 180, kNtsc30, "/media/a.mov"}}},
      {"real_fractions_rounded_down",
       Sequence("Fractions", "300.9", Track(Clip(1, "<start>0</start><end>150.7</end><in>30.5</in><out>180</out>", a))),
       "Fractions", 300, {{0, 150, 1, 0, 150, 30, 180, kNtsc30, "/media/a.mov"}},
       ": sequence[0]/duration: 300.9 is read as 300\n"},
      {"a_clip_item_with_no_number_is_left_out",
       Sequence("No Number", "300",
                Track(Clip(1, half, a) + Clip(2, "<start>150</start><end>300</end><in>ten</in><out>150</out>", b))),
       "No Number", 300, {{0, 150, 1, 0, 150, 30, 180, kNtsc30, "/media/a.mov"}},
       ": sequence[0]/video/track[0]/clipitem[1]/in: \"ten\" is not a number; the item is left out\n"},
      {"transition_center", AcrossTransition("center"), "Dissolve", 150, dissolve(60)},
      {"transition_start", AcrossTransition("start"), "Dissolve", 150, dissolve(50)},
      {"transition_end", AcrossTransition("end"), "Dissolve", 150, dissolve(70)},
      {"transition_start_black",
       Sequence("Fade In", "150",
                Track(Transition(0, 20, "start-black") + Clip(1, "<start>-1</start><end>150</end><in>20</in><out>170</out>", a))),
       "Fade In", 150, {{20, 150, 1, 0, 150, 40, 170, kNtsc30, "/media/a.mov"}}},
      {"transition_end_black",
       Sequence("Fade Out", "150",
                Track(Clip(1, "<start>0</start><end>-1</end><in>0</in><out>150</out>", a) + Transition(130, 150, "end-black"))),
       "Fade Out", 150, {{0, 130, 1, 0, 150, 0, 130, kNtsc30, "/media/a.mov"}}},
      {"item_at_15_fps_in_a_30_fps_sequence",
       Sequence("Slow Source", "60",
                Track("          <clipitem id=\"clipitem-1\"><rate><timebase>15</timebase><ntsc>TRUE</ntsc></rate>"
                      "<start>0</start><end>60</end><in>0</in><out>30</out>" + a + "</clipitem>\n")),
       "Slow Source", 60, {{0, 60, 1, 0, 60, 0, 30, kNtsc15, "/media/a.mov"}}},
      {"back_reference_before_its_file",
       Sequence("Reference First", "300",
                Track(Clip(1, half, "<file id=\"file-1\"/>") +
                      Clip(2, "<start>150</start><end>300</end><in>0</in><out>150</out>", a))),
       "Reference First", 300,
       {{0, 150, 1, 0, 150, 30, 180, kNtsc30, "/media/a.mov"}, {150, 300, 2, 150, 300, 0, 150, kNtsc30, "/media/a.mov"}}},
      {"back_reference_after_its_file",
       Sequence("Reference After", "300",
                Track(Clip(1, half, a) + Clip(2, "<start>150</start><end>300</end><in>0</in><out>150</out>", "<file id=\"file-1\"/>"))),
       "Reference After", 300,
       {{0, 150, 1, 0, 150, 30, 180, kNtsc30, "/media/a.mov"}, {150, 300, 2, 150, 300, 0, 150, kNtsc30, "/media/a.mov"}}},
      {"disabled_item",
       Sequence("Disabled Item", "300",
                Track(Clip(1, half, a) +
                      Clip(2, "<start>150</start><end>300</end><in>0</in><out>150</out>", "<enabled>FALSE</enabled>" + b))),
       "Disabled Item", 300, {{0, 150, 1, 0, 150, 30, 180, kNtsc30, "/media/a.mov"}}},
      {"disabled_track",
       Sequence("Disabled Track", "300",
                Track(Clip(1, "<start>0</start><end>300</end><in>0</in><out>300</out>", a)) +
                    Track(Clip(2, "<start>100</start><end>200</end><in>0</in><out>100</out>", b),
                          "          <enabled>FALSE</enabled>\n")),
       "Disabled Track", 300, {{0, 300, 1, 0, 300, 0, 300, kNtsc30, "/media/a.mov"}}},
      {"overlay_over_a_lower_track",
       Sequence("Overlay", "300",
                Track(Clip(1, "<start>0</start><end>300</end><in>0</in><out>300</out>", a)) +
                    Track(Clip(2, "<start>100</start><end>200</end><in>0</in><out>100</out>", b))),
       "Overlay", 300,
       {{0, 100, 1, 0, 300, 0, 100, kNtsc30, "/media/a.mov"},
        {100, 200, 2, 100, 200, 0, 100, kNtsc30, "/media/b.mov"},
        {200, 300, 1, 0, 300, 200, 300, kNtsc30, "/media/a.mov"}}},
      {"windows_1252",
       Sequence("Caf\xE9 \x96 Cut", "300", Track(Clip(1, half, File("file-1", "file:///media/caf\xE9.mov"))), "windows-1252"),
       "Caf\u00e9 \u2013 Cut", 300, {{0, 150, 1, 0, 150, 30, 180, kNtsc30, "/media/caf\u00e9.mov"}}},
      {"utf16_with_escaped_and_non_ascii_path",
       Utf16LE(Sequence("\u00c9t\u00e9", "300",
                        Track(Clip(1, half, File("file-1", "file://localhost/media/My%20Clip%20%C3%A9t%C3%A9.mov"))), "UTF-16")),
       "\u00c9t\u00e9", 300, {{0, 150, 1, 0, 150, 30, 180, kNtsc30, "/media/My Clip \u00e9t\u00e9.mov"}}},
      {"single_line",
       OnOneLine(Sequence("One Line", "300", Track(Clip(1, half, File("file-1", "file:///Volumes/Media%20Drive/A%20Cam.mov"))))),
       "One Line", 300, {{0, 150, 1, 0, 150, 30, 180, kNtsc30, "/Volumes/Media Drive/A Cam.mov"}}},
      {"nested_sequence",
       Sequence("Outer", "300",
                Track(Clip(1, half, "<sequence id=\"sequence-2\"><name>Inner</name><duration>400</duration>"
                                    "<rate><timebase>30</timebase><ntsc>TRUE</ntsc></rate><media><video><track>" +
                                        Clip(2, "<start>0</start><end>400</end><in>0</in><out>400</out>", b) +
                                        "</track></video></media></sequence>"))),
       "Outer", 300, {{0, 150, 1, 0, 150, 30, 180, kNtsc30, ""}}},
  };
}

// Works in exact fractions: 150 frames at 30000/1001 frames/s are 1001/200 s, or 3,531,528,000
// ticks. The denominator is checked because the cast below would silently cut off a remainder.
std::int64_t Ticks(const Fraction& frames, const Fraction& rate) {
  const Fraction ticks = frames / rate * kTicksPerSecond;
  EXPECT_EQ(ticks.denominator(), 1) << "the rate gives no whole number of ticks";
  return boost::rational_cast<std::int64_t>(ticks);
}

// Takes the rate the frames are counted in: 30 frames at 15000/1001 and 60 at 30000/1001 are both
// 2.002 s.
double Seconds(const Fraction& frames, const Fraction& rate) { return boost::rational_cast<double>(frames / rate); }

class FinalCutExportsTest : public ::testing::TestWithParam<ExportCase> {};

TEST_P(FinalCutExportsTest, InfoOpensTheSequence) {
  const ExportCase& c = GetParam();
  ProjectFolder folder;
  const auto run = RunHost("info " + folder.Write("export.xml", c.file) + " --json");
  ASSERT_EQ(run.status, 0) << run.err;
  // With exceptions turned off, malformed output gives a discarded value, so the next check fails
  // and prints the text instead of the parser throwing.
  const json info = json::parse(run.out, nullptr, false);
  ASSERT_FALSE(info.is_discarded()) << run.out;
  EXPECT_EQ(info["name"], c.sequenceName);
  // The same for all cases, since Sequence writes this rate even where the item inside runs at 15
  // frames/s.
  EXPECT_EQ(info["frameRateText"], "30000/1001");
  EXPECT_EQ(info["frameCount"], c.frames);
  // A case without a warning must produce none at all, so a construct that the reader starts to
  // remark on fails here. Otherwise the message is matched together with the file's full path.
  if (c.warning.empty()) {
    EXPECT_EQ(run.err.find("warning:"), std::string::npos) << run.err;
  } else {
    EXPECT_NE(run.err.find("veyra-host: warning: " + (folder / "export.xml").string() + c.warning), std::string::npos)
        << run.err;
  }
}

TEST_P(FinalCutExportsTest, SegmentsAreTheSpansOfTheClipItemsThatShow) {
  const ExportCase& c = GetParam();
  ProjectFolder folder;
  // The range must reach past the end of every case, or later segments would be missing. The
  // longest sequences have 300 frames, which is 10.01 s.
  const auto run = RunHost("segments " + folder.Write("export.xml", c.file) + " --from 0 --to 100 --json");
  ASSERT_EQ(run.status, 0) << run.err;
  const json answer = json::parse(run.out, nullptr, false);
  ASSERT_FALSE(answer.is_discarded()) << run.out;
  const json& segments = answer["segments"];
  // Stops the test on a different count, since the loop below indexes both lists by the expected
  // size.
  ASSERT_EQ(segments.size(), c.segments.size()) << segments.dump(1);
  for (std::size_t i = 0; i < c.segments.size(); ++i) {
    SCOPED_TRACE("segment " + std::to_string(i));
    const Segment& expected = c.segments[i];
    const json& s = segments[i];
    // Sequence bounds are whole ticks and must match exactly. The clip and media times below are
    // floating-point seconds, so they get a tolerance of 1e-9. The media times are converted at
    // the item's own rate, the others at the sequence's.
    EXPECT_EQ(s["startTicks"], Ticks(expected.start, kNtsc30));
    EXPECT_EQ(s["endTicks"], Ticks(expected.end, kNtsc30));
    EXPECT_EQ(s["clipID"], expected.clipID);
    EXPECT_NEAR(s["clipStart"].get<double>(), Seconds(expected.clipStart, kNtsc30), 1e-9);
    EXPECT_NEAR(s["clipEnd"].get<double>(), Seconds(expected.clipEnd, kNtsc30), 1e-9);
    EXPECT_NEAR(s["mediaStart"].get<double>(), Seconds(expected.mediaStart, expected.itemRate), 1e-9);
    EXPECT_NEAR(s["mediaEnd"].get<double>(), Seconds(expected.mediaEnd, expected.itemRate), 1e-9);
    EXPECT_EQ(s["clipPath"], expected.path);
  }
}

INSTANTIATE_TEST_SUITE_P(Constructs, FinalCutExportsTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FinalCutExportEncodingTest, AnEncodingTheServerDoesNotReadIsRefusedByName) {
  ProjectFolder folder;
  // The text itself is plain ASCII, so the declared name is the only thing unusual about its
  // encoding. The error has to repeat that name so that a user can tell what was refused.
  const std::string file = Sequence("Odd", "300", Track(Clip(1, "<start>0</start><end>150</end>", "")), "x-nonsense-9");
  const auto run = RunHost("info " + folder.Write("export.xml", file));
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.err.find("x-nonsense-9"), std::string::npos) << run.err;
}

}  // namespace
