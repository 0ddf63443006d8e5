// Reading link project files: every field of a valid file, Final Cut Pro 7 XML
// sequences, and bad input that fails with a status and a clear trace line.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "LinkTestSupport.h"
#include "nuvcore/debug/Trace.h"
#include "renderserver/Limits.h"
#include "renderserver/ProjectFileReader.h"

namespace {

using namespace linktest;
using nuvmediatypes::RatioTime;
using veyra::renderserver::ReadProjectFile;

// Wraps the members in a Splica project with one source. The identifier is followed by a comma, so
// the members must not be empty and must not end in a comma of their own. The text ends with the
// brace of the outer object, which the fault cases below cut off to add a member beside "sources".
std::string Source(const std::string& members) {
  return std::string(R"({"application": "Splica", "sources": [{"id": "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10", )") + members + "}]}";
}

TEST(ProjectFileTest, ReadsEveryFieldWithDefaults) {
  TempFolder folder;
  // Times are written in each accepted form: a ratio as text, an object with ticks, a decimal and
  // an integer. Pixel formats likewise appear once by name and once as an object with properties.
  const auto path = folder.Write("all.splx", Source(R"(
    "name": "Seq", "kind": "multicam", "duration": "1001/24", "frameRate": "24000/1001",
    "frame": {"x": 2, "y": 4, "width": 720, "height": 486}, "pixelAspectRatio": "10/11", "fieldType": 2,
    "nativeFieldType": 4, "dropFrame": true, "start": {"ticks": 705600000}, "workIn": 1.5, "workOut": 30,
    "tickCount": 40, "pixelFormats": ["BGRA", {"fourcc": "BGRF", "properties": 9}],
    "audio": {"sampleRate": 44100, "channels": [100, 101, 102], "tones": [100.5], "amplitude": 0.5},
    "alphaMatte": [1, 0.5, 0], "xmp": "<x/>", "captions": "WEBVTT", "maximumRenderQuality": true,
    "links": ["00000000-0000-0000-0000-00000000000a"])"));
  const auto result = ReadProjectFile(path);
  // Stops here with the reader's reason if the file was refused, since the lines below use the
  // model.
  ASSERT_TRUE(result.model) << result.error;
  const auto& s = result.model->sources.at(0);
  EXPECT_EQ(s.name, "Seq");
  EXPECT_EQ(s.kind, "multicam");
  // Ratios are kept exactly; 1001/24 as a decimal would not survive the comparison.
  EXPECT_EQ(s.duration, RatioTime(1001, 24));
  EXPECT_EQ(s.frameRate, RatioTime(24000, 1001));
  EXPECT_EQ(s.x, 2);
  EXPECT_EQ(s.height, 486);
  EXPECT_EQ(s.pixelAspectRatio.numerator, 10);
  EXPECT_EQ(s.fieldType, 2);
  EXPECT_EQ(s.nativeFieldType, 4);
  EXPECT_TRUE(s.dropFrame);
  // 705600000 ticks make one second.
  EXPECT_EQ(s.start, RatioTime(1));
  // The decimal 1.5 becomes the exact ratio 3/2.
  EXPECT_EQ(s.workIn, RatioTime(3, 2));
  EXPECT_EQ(s.workOut, RatioTime(30));
  EXPECT_EQ(s.tickCount, RatioTime(40));
  ASSERT_EQ(s.pixelFormats.size(), 2u);
  // The object form carries its own properties, here 9, in place of those that go with a bare
  // name.
  EXPECT_EQ(s.pixelFormats[1].properties, 9u);
  EXPECT_TRUE(s.hasAudio);
  EXPECT_EQ(s.audio.sampleRate, 44100);
  EXPECT_EQ(s.audio.channels.size(), 3u);
  EXPECT_EQ(s.audio.amplitude, 0.5);
  EXPECT_FLOAT_EQ(s.alphaMatte[1], 0.5f);
  EXPECT_TRUE(s.hasXMP);
  EXPECT_TRUE(s.maximumRenderQuality);
  EXPECT_EQ(s.links.size(), 1u);

  // Only the duration is given besides the identifier, so the values below are the reader's
  // defaults.
  const auto minimal = ReadProjectFile(folder.Write("min.splx", Source(R"("duration": 2)")));
  ASSERT_TRUE(minimal.model) << minimal.error;
  const auto& m = minimal.model->sources.at(0);
  EXPECT_EQ(m.name, "Untitled");
  EXPECT_EQ(m.kind, "sequence");
  EXPECT_EQ(m.frameRate, RatioTime(30));
  EXPECT_EQ(m.width, 1920);
  EXPECT_EQ(m.height, 1080);
  // The work area's end and the tick count have no fixed default: both follow the duration, here 2
  // seconds.
  EXPECT_EQ(m.workOut, RatioTime(2));
  EXPECT_EQ(m.tickCount, RatioTime(2));
  EXPECT_FALSE(m.hasAudio);
  EXPECT_FALSE(m.hasXMP);
  // A source that names no pixel format still offers one, 8-bit BGRA.
  EXPECT_EQ(m.pixelFormats, std::vector<nuvmediatypes::PixelFormat>{nuvmediatypes::kPixelFormat_BGRA_8u});
}

// A file that cannot be opened says why, in the system's words.
TEST(ProjectFileTest, AFileThatCannotBeOpenedSaysWhy) {
  TempFolder folder;
  // The path goes through a.splx as if it were a folder. As that is an ordinary file, opening
  // fails with "Not a directory" for the superuser too, so this half needs no special rights.
  const auto missing = ReadProjectFile((std::filesystem::path(folder.Write("a.splx", "{}")) / "b.splx").string());
  EXPECT_FALSE(missing.model);
  EXPECT_NE(missing.error.find(": cannot be opened: Not a directory"), std::string::npos) << missing.error;
  // The superuser may read files whatever their permissions, so the second half would open the
  // file and fail. The skip stands here so that the first half still runs in that case.
  if (::geteuid() == 0) GTEST_SKIP() << "a file the superuser cannot read cannot be made";
  const auto path = folder.Write("locked.splx", Source(R"("duration": 2)"));
  // The content is valid, so the missing read permission is the only possible reason for the
  // failure.
  std::filesystem::permissions(path, std::filesystem::perms::none);
  const auto locked = ReadProjectFile(path);
  EXPECT_FALSE(locked.model);
  EXPECT_NE(locked.error.find(": cannot be opened: Permission denied"), std::string::npos) << locked.error;
}

TEST(ProjectFileTest, ContentStateFollowsTheDescription) {
  TempFolder folder;
  // The first two files have the same members in another order and different file names, and must
  // give the same state. The third changes only the name's value, and must not.
  const auto a = ReadProjectFile(folder.Write("a.splx", Source(R"("duration": 2, "name": "A")")));
  const auto same = ReadProjectFile(folder.Write("b.splx", Source(R"("name": "A", "duration": 2)")));
  const auto renamed = ReadProjectFile(folder.Write("c.splx", Source(R"("duration": 2, "name": "B")")));
  // Checked before use: each comparison below reads the first source of a model that a failed read
  // would not have.
  ASSERT_TRUE(a.model && same.model && renamed.model);
  EXPECT_EQ(a.model->sources[0].contentState, same.model->sources[0].contentState);
  EXPECT_NE(a.model->sources[0].contentState, renamed.model->sources[0].contentState);
}

// One file that must be refused. The file name matters as well as the text, because its extension
// selects which content is expected. The status has a default, so only rows with another status
// give one.
struct BadCase {
  const char* name;
  const char* file;
  std::string text;
  const char* reason;  // part of the error text
  std::int32_t status = veyra::kConnectionStatus_BadInput;
};

// The smallest good project that the bad cases start from. They cut it short, insert a NUL or add
// a member, so the change made is the only thing wrong with it.
const std::string kValid = Source(R"("duration": 10, "frameRate": 24)");

// The rows behind BadProjectFileTest. Each reason is only a part of the message, but should be
// long enough to tell the intended check from a neighbouring one. Names must stay distinct after
// every character but letters and digits has become an underscore, since they turn into test
// names.
std::vector<BadCase> BadCases() {
  // Texts with NUL bytes pass their length to std::string, because a plain literal would end at
  // the first NUL. NUL positions count from 0, so one inserted after 20 characters is at byte 20.
  // Times may reach 30 days, 30 * 86400 = 2592000 seconds, and 2592001 is the first whole second
  // outside. The numerator -9223372036854775808 is refused because its positive counterpart does
  // not fit in 64 bits. The two duplicate identifiers differ only in letter case.
  return {
      {"not json", "a.splx", "this is not JSON", "not valid JSON"},
      {"truncated", "a.splx", kValid.substr(0, kValid.size() / 2), "not valid JSON"},
      {"empty", "a.splx", "", "not valid JSON"},
      // The parser would stop at the NUL and take the valid project before it.
      {"valid project, then a NUL and more", "a.splx", kValid + std::string(1, '\0') + "{\"sources\": 5}",
       "not valid JSON: a NUL byte at byte"},
      {"NUL inside the project", "a.splx", kValid.substr(0, 20) + std::string(1, '\0') + kValid.substr(20),
       "not valid JSON: a NUL byte at byte 20"},
      // A file saved as UTF-16 or UTF-32 is named as such, not as a NUL byte at byte 1 or 3.
      {"UTF-16 little-endian with its mark", "a.splx", std::string("\xFF\xFE{\0}\0", 6),
       "not valid JSON: the file is UTF-16 (little-endian, starting with FF FE); a link project file is UTF-8"},
      {"UTF-16 big-endian with its mark", "a.splx", std::string("\xFE\xFF\0{\0}", 6),
       "not valid JSON: the file is UTF-16 (big-endian, starting with FE FF)"},
      {"UTF-32 little-endian with its mark", "a.splx", std::string("\xFF\xFE\0\0{\0\0\0", 8),
       "not valid JSON: the file is UTF-32 (little-endian, starting with FF FE 00 00)"},
      {"UTF-32 big-endian with its mark", "a.splx", std::string("\0\0\xFE\xFF\0\0\0{", 8),
       "not valid JSON: the file is UTF-32 (big-endian, starting with 00 00 FE FF)"},
      {"top level array", "a.splx", "[1, 2]", "top level must be an object"},
      {"no application", "a.splx", R"({"sources": []})", "needs an \"application\""},
      {"unknown application", "a.splx", R"({"application": "Photoshop", "sources": []})", "unknown application"},
      {"application of wrong type", "a.splx", R"({"application": 5, "sources": []})", "application: expected a text"},
      {"sources not an array", "a.splx", R"({"application": "Splica", "sources": {}})", "needs a \"sources\" array"},
      {"source not an object", "a.splx", R"({"application": "Splica", "sources": [7]})", "sources[0]: expected an object"},
      {"missing id", "a.splx", R"({"application": "Splica", "sources": [{"duration": 1}]})", "needs an \"id\""},
      {"malformed id", "a.splx", R"({"application": "Splica", "sources": [{"id": "nope", "duration": 1}]})", "is not an identifier"},
      {"duplicate ids", "a.splx",
       R"({"application": "Splica", "sources": [{"id": "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10", "duration": 1},
                                                 {"id": "6F1C0C1E-3A34-4C8E-9A55-0D7C2B1E4F10", "duration": 1}]})",
       "duplicate id"},
      {"missing duration", "a.splx", Source(R"("name": "x")"), "needs a \"duration\""},
      {"zero duration", "a.splx", Source(R"("duration": 0)"), "duration: must be more than 0"},
      {"negative duration", "a.splx", Source(R"("duration": "-5/2")"), "duration: must be more than 0"},
      {"duration of wrong type", "a.splx", Source(R"("duration": true)"), "duration: expected a time"},
      {"duration text", "a.splx", Source(R"("duration": "ten")"), "is not an integer"},
      {"zero denominator", "a.splx", Source(R"("duration": "1/0")"), "denominator"},
      {"smallest numerator", "a.splx", Source(R"("duration": 1, "start": "-9223372036854775808/1")"),
       "start: the numerator of \"-9223372036854775808/1\" must be more than -9223372036854775808"},
      {"smallest numerator over smallest denominator", "a.splx", Source(R"("duration": "-9223372036854775808/-9223372036854775808")"),
       "denominator"},
      {"huge duration", "a.splx", Source(R"("duration": 99999999999)"),
       "duration: 99999999999 is outside -2592000 to 2592000 seconds (30 days either way)"},
      {"duration a second over 30 days", "a.splx", Source(R"("duration": 2592001)"),
       "duration: 2592001 is outside -2592000 to 2592000 seconds"},
      {"duration text over 30 days", "a.splx", Source(R"("duration": "2592001/1")"),
       "duration: \"2592001/1\" is outside -2592000 to 2592000 seconds"},
      {"decimal duration over 30 days", "a.splx", Source(R"("duration": 2592000.5)"),
       "duration: 2592000.5 is outside -2592000 to 2592000 seconds"},
      {"start 30 days before 0", "a.splx", Source(R"("duration": 1, "start": -2592001)"),
       "start: -2592001 is outside -2592000 to 2592000 seconds"},
      {"zero frame rate", "a.splx", Source(R"("duration": 1, "frameRate": 0)"), "frameRate: a rate must be more than 0; 0 is outside 1/1000 to 1000"},
      {"negative frame rate", "a.splx", Source(R"("duration": 1, "frameRate": "-24/1")"), "frameRate: a rate must be more than 0"},
      {"frame rate below 1/1000", "a.splx", Source(R"("duration": 1, "frameRate": "1/1001")"),
       "frameRate: \"1/1001\" is outside 1/1000 to 1000"},
      {"decimal frame rate below 1/1000", "a.splx", Source(R"("duration": 1, "frameRate": 0.0009)"),
       "frameRate: 0.0009 is outside 1/1000 to 1000"},
      {"frame rate above 1000", "a.splx", Source(R"("duration": 1, "frameRate": 1001)"), "frameRate: 1001 is outside 1/1000 to 1000"},
      {"huge decimal frame rate", "a.splx", Source(R"("duration": 1, "frameRate": 1e300)"), "frameRate: 1e+300 is outside 1/1000 to 1000"},
      // The extension says which application's content the file holds.
      {"Splica project in a Rastel file", "a.rzd", kValid, "a Splica project, not a Rastel document (as its extension .rzd says)",
       veyra::kConnectionStatus_Unsupported},
      {"Splica project in a Vitrel file", "a.vtp", kValid, "a Splica project, not a Vitrel project", veyra::kConnectionStatus_Unsupported},
      {"Splica project in a Vitrel file, upper case", "A.VTPX", kValid, "a Splica project, not a Vitrel project",
       veyra::kConnectionStatus_Unsupported},
      {"Vitrel project in a Splica file", "a.splx", R"({"application": "Vitrel", "sources": []})",
       "a Vitrel project, not a Splica project (as its extension .splx says)", veyra::kConnectionStatus_Unsupported},
      {"Glimra catalog in a Splica file", "a.splx", R"({"application": "Glimra", "sources": []})", "a Glimra project, not a Splica project",
       veyra::kConnectionStatus_Unsupported},
      {"Rastel document in a Glimra file", "a.qmcat", R"({"application": "Rastel", "sources": []})",
       "a Rastel project, not a Glimra catalog", veyra::kConnectionStatus_Unsupported},
      {"Final Cut Pro XML in a Splica file", "a.splx",
       "<xmeml><sequence><duration>5</duration><rate><timebase>25</timebase></rate></sequence></xmeml>",
       "Final Cut Pro XML, not a Splica project", veyra::kConnectionStatus_Unsupported},
      {"zero width", "a.splx", Source(R"("duration": 1, "frame": {"width": 0, "height": 10})"), "frame.width"},
      {"huge frame", "a.splx", Source(R"("duration": 1, "frame": {"width": 100000, "height": 100000})"), "frame.width"},
      {"huge integer", "a.splx", Source(R"("duration": 1, "frame": {"width": 18446744073709551615})"), "frame.width"},
      {"name of wrong type", "a.splx", Source(R"("duration": 1, "name": 5)"), "name: expected a text"},
      {"flag of wrong type", "a.splx", Source(R"("duration": 1, "dropFrame": "yes")"), "dropFrame: expected true or false"},
      {"zero sample rate", "a.splx", Source(R"("duration": 1, "audio": {"sampleRate": 0})"), "audio.sampleRate"},
      {"no channels", "a.splx", Source(R"("duration": 1, "audio": {"channels": []})"), "audio.channels"},
      {"amplitude above 1", "a.splx", Source(R"("duration": 1, "audio": {"amplitude": 2})"), "audio.amplitude"},
      {"reversed still range", "a.splx", Source(R"("duration": 1, "stillRanges": [[5, 1]])"), "ends before it starts"},
      {"overlapping still ranges", "a.splx", Source(R"("duration": 9, "stillRanges": [[0, 5], [4, 6]])"), "ranges overlap"},
      {"bad pixel format", "a.splx", Source(R"("duration": 1, "pixelFormats": ["RGB"])"), "exactly 4 characters"},
      {"workOut before workIn", "a.splx", Source(R"("duration": 9, "workIn": 5, "workOut": 2)"), "workOut: is before workIn"},
      {"unknown fault operation", "a.splx", kValid.substr(0, kValid.size() - 1) + R"(, "faults": {"Explode": {}}})",
       "unknown operation"},
      {"fault status 0", "a.splx", kValid.substr(0, kValid.size() - 1) + R"(, "faults": {"GetSource": {"status": 0}}})",
       "must not be 0"},
      {"deep nesting", "a.splx", std::string(5000, '['), "nesting deeper"},
      {"xml not well formed", "a.xml", "<xmeml version=\"5\"><sequence><name>x</name>", "not valid XML"},
      {"xml without sequences", "a.xml", "<xmeml version=\"5\"><project/></xmeml>", "no <sequence>"},
      {"xml sequence without rate", "a.xml", "<xmeml><sequence><duration>10</duration></sequence></xmeml>", "needs a <rate>"},
      {"xml zero duration", "a.xml",
       "<xmeml><sequence><duration>0</duration><rate><timebase>25</timebase></rate></sequence></xmeml>", "more than 0 frames"},
      {"xml bad duration", "a.xml",
       "<xmeml><sequence><duration>lots</duration><rate><timebase>25</timebase></rate></sequence></xmeml>", "is not a number"},
      {"xml huge frame", "a.xml",
       "<xmeml><sequence><duration>5</duration><rate><timebase>25</timebase></rate><media><video><format><samplecharacteristics>"
       "<width>99999</width></samplecharacteristics></format></video></media></sequence></xmeml>",
       "width"},
  };
}

// Adds nothing of its own; it exists to give TEST_P its parameter type.
class BadProjectFileTest : public ::testing::TestWithParam<BadCase> {};

// Runs once for each row of BadCases. A refused file must give no model, the row's status, and a
// message that contains both the reason and the path, so a user can tell which file to mend.
TEST_P(BadProjectFileTest, FailsWithAReason) {
  TempFolder folder;
  // The file is written under the row's own name, since the same text may be accepted or refused
  // depending on the extension.
  const auto result = ReadProjectFile(folder.Write(GetParam().file, GetParam().text));
  EXPECT_FALSE(result.model);
  EXPECT_EQ(result.status, GetParam().status);
  // The full message is printed on failure, which shows which other check refused the file.
  EXPECT_NE(result.error.find(GetParam().reason), std::string::npos) << result.error;
  EXPECT_NE(result.error.find(folder.PathOf(GetParam().file)), std::string::npos) << "the reason names the file";
}

// Google Test accepts only letters, digits and underscores in these names and refuses duplicates.
// "UTF-16 little-endian with its mark" becomes "UTF_16_little_endian_with_its_mark".
INSTANTIATE_TEST_SUITE_P(Cases, BadProjectFileTest, ::testing::ValuesIn(BadCases()), [](const auto& info) {
  std::string name = info.param.name;
  // The cast in the loop is needed because std::isalnum is undefined for negative values, which a
  // plain char may hold.
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
});

// Rates from 1/1000 to 1000 in every form are read; the bounds themselves are inside.
TEST(ProjectFileTest, FrameRatesAtTheLimitsAreRead) {
  TempFolder folder;
  // The values are raw JSON, pasted in as they stand: those with inner quotes are read as texts
  // and the others as numbers. Each limit appears in both forms.
  const struct {
    const char* value;
    RatioTime rate;
  } cases[] = {{"\"1/1000\"", RatioTime(1, 1000)}, {"0.001", RatioTime(1, 1000)}, {"0.5", RatioTime(1, 2)},
               {"1000", RatioTime(1000)},         {"\"1000/1\"", RatioTime(1000)}, {"999.9999", RatioTime(9999999, 10000)}};
  // Decimals must become exact ratios, so 0.001 equals 1/1000 and passes the lower limit instead
  // of falling just below it, and 999.9999 becomes 9999999/10000.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // The same file is overwritten for each case, so every read has to take its content afresh
    // from disk.
    const auto read = ReadProjectFile(folder.Write("rate.splx", Source(std::string(R"("duration": 10, "frameRate": )") + c.value)));
    ASSERT_TRUE(read.model) << read.error;
    EXPECT_EQ(read.model->sources.at(0).frameRate, c.rate);
  }
}

// Files whose extension is not one of the link project kinds may hold any content.
TEST(ProjectFileTest, OtherExtensionsAreReadByContent) {
  TempFolder folder;
  // Only the last extension counts: "a.splx.bak" ends in .bak and is therefore not held to Splica
  // content.
  for (const char* name : {"a.json", "noextension", "a.splx.bak"}) {
    SCOPED_TRACE(name);
    // An empty source list is valid. The same text under the name a.splx is refused in the cases
    // above, as a Vitrel project in a Splica file.
    const auto read = ReadProjectFile(folder.Write(name, R"({"application": "Vitrel", "sources": []})"));
    ASSERT_TRUE(read.model) << read.error;
    EXPECT_EQ(read.model->application, "Vitrel");
  }
}

// The audio channels of a Final Cut Pro XML sequence: the count given, else one per
// track, else two.
TEST(ProjectFileTest, FinalCutProAudioChannels) {
  TempFolder folder;
  // A lone channel is labelled 0. Several output channels are numbered from 100, so six give 100
  // to 105, and the default pair is 100 and 101. Tracks without a count give one 0 each, so three
  // tracks give three zeros, not 100 to 102.
  const struct {
    const char* name;
    const char* audio;
    std::vector<std::uint32_t> channels;
  } cases[] = {
      {"empty audio element", "<audio></audio>", {100, 101}},
      {"only a sample rate", "<audio><format><samplecharacteristics><samplerate>44100</samplerate></samplecharacteristics></format></audio>",
       {100, 101}},
      {"one output channel", "<audio><numOutputChannels>1</numOutputChannels></audio>", {0}},
      {"six output channels", "<audio><numOutputChannels>6</numOutputChannels></audio>", {100, 101, 102, 103, 104, 105}},
      {"one track", "<audio><track/></audio>", {0}},
      {"three tracks", "<audio><track/><track/><track/></audio>", {0, 0, 0}},
      {"the count wins over the tracks", "<audio><numOutputChannels>2</numOutputChannels><track/></audio>", {100, 101}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The audio element goes into the smallest sequence the reader accepts, one with a duration
    // and a rate, so only the audio varies.
    const auto read = ReadProjectFile(folder.Write(
        "cut.xml", std::string("<xmeml><sequence><duration>5</duration><rate><timebase>25</timebase></rate><media>") + c.audio +
                       "</media></sequence></xmeml>"));
    ASSERT_TRUE(read.model) << read.error;
    const auto& source = read.model->sources.at(0);
    // Even an empty audio element means that the sequence has audio; a sequence without the
    // element has none, as ReadsFinalCutProSequences checks.
    EXPECT_TRUE(source.hasAudio);
    EXPECT_EQ(source.audio.channels, c.channels);
  }
}

TEST(ProjectFileTest, OversizedFilesAreRefusedUnread) {
  TempFolder folder;
  const auto path = folder.Write("big.splx", "");
  // Growing the empty file gives it a size one byte over the limit without writing data. The added
  // bytes read as zeros, so a reader that looked at the content would complain of a NUL byte and
  // not of the size.
  std::filesystem::resize_file(path, veyra::renderserver::kMaxProjectFileBytes + 1);
  const auto result = ReadProjectFile(path);
  EXPECT_FALSE(result.model);
  EXPECT_EQ(result.status, veyra::kConnectionStatus_BadInput);
  EXPECT_NE(result.error.find("larger than"), std::string::npos);
}

TEST(ProjectFileTest, ReadsFinalCutProSequences) {
  TempFolder folder;
  // The XML declaration follows the opening parenthesis directly, because nothing may stand before
  // it, not even a line break. The sample also holds a transition between the clips and a sequence
  // nested in the second clip, neither of which may be taken for a segment or a source.
  const auto path = folder.Write("cut.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE xmeml>
<xmeml version="5">
  <project><name>Cut</name><children>
    <sequence id="sequence-1">
      <uuid>0b7c6a1e-1d2f-4e55-9c1a-2f3e4d5c6b7a</uuid>
      <name>Main Edit</name>
      <duration>300</duration>
      <rate><timebase>30</timebase><ntsc>TRUE</ntsc></rate>
      <timecode><rate><timebase>30</timebase><ntsc>TRUE</ntsc></rate><frame>108000</frame><displayformat>DF</displayformat></timecode>
      <media>
        <video>
          <format><samplecharacteristics><width>1280</width><height>720</height><fielddominance>lower</fielddominance></samplecharacteristics></format>
          <track>
            <clipitem id="c1"><start>0</start><end>150</end><in>30</in><out>180</out><file id="f1"><pathurl>file:///media/a.mov</pathurl></file></clipitem>
            <transitionitem><start>140</start><end>160</end></transitionitem>
            <clipitem id="c2"><start>150</start><end>300</end><in>0</in><out>150</out><file id="f2"><pathurl>file:///media/b.mov</pathurl></file>
              <sequence><name>nested</name><duration>1</duration><rate><timebase>30</timebase></rate></sequence>
            </clipitem>
          </track>
        </video>
        <audio><numOutputChannels>2</numOutputChannels><format><samplecharacteristics><samplerate>48000</samplerate></samplecharacteristics></format></audio>
      </media>
    </sequence>
    <sequence><name>Second</name><duration>50</duration><rate><timebase>25</timebase></rate></sequence>
  </children></project>
</xmeml>)");
  const auto result = ReadProjectFile(path);
  ASSERT_TRUE(result.model) << result.error;
  // Three sequence elements are in the file. The nested one belongs to a clip, which leaves Main
  // Edit and Second.
  ASSERT_EQ(result.model->sources.size(), 2u) << "nested sequences are not sources";
  EXPECT_EQ(result.model->format, "xmeml");
  // The XML names no application; the reader treats such files as Splica projects.
  EXPECT_EQ(result.model->application, "Splica");
  const auto& s = result.model->sources[0];
  // The identifier comes from the uuid element, not from the id attribute "sequence-1".
  EXPECT_EQ(s.id, nuvcore::utility::Guid(std::string_view("0b7c6a1e-1d2f-4e55-9c1a-2f3e4d5c6b7a")));
  EXPECT_EQ(s.name, "Main Edit");
  // With ntsc set, a timebase of 30 means 30 * 1000 / 1001 frames a second.
  EXPECT_EQ(s.frameRate, RatioTime(30000, 1001));
  // The file counts in frames, so they are divided by the rate: 300 * 1001 / 30000 = 10.01
  // seconds, not 10.
  EXPECT_EQ(s.duration, RatioTime(300) / RatioTime(30000, 1001));
  // Likewise 108000 frames are 3603.6 seconds, a little more than the hour that the timecode
  // shows.
  EXPECT_EQ(s.start, RatioTime(108000) / RatioTime(30000, 1001));
  EXPECT_TRUE(s.dropFrame);
  EXPECT_EQ(s.width, 1280);
  EXPECT_EQ(s.height, 720);
  // Lower field dominance is stored as 2.
  EXPECT_EQ(s.fieldType, 2);
  EXPECT_TRUE(s.hasAudio);
  EXPECT_EQ(s.audio.channels, (std::vector<std::uint32_t>{100, 101}));
  EXPECT_EQ(s.audio.sampleRate, 48000);
  // The track has three items, but the transition is not a segment.
  ASSERT_EQ(s.segments.size(), 2u);
  // The path is taken out of the file URL, without its scheme.
  EXPECT_EQ(s.segments[0].clipPath, "/media/a.mov");
  EXPECT_EQ(s.segments[1].clipID, 2u);
  // The in point of 30 frames is 30 * 1001 / 30000 = 1.001 seconds, or 706305600 ticks. Segment
  // times are therefore stored in ticks, while the source's duration and start stay ratios.
  EXPECT_EQ(s.segments[0].media.start, nuvmediatypes::RatioTimeToTime(RatioTime(30) / RatioTime(30000, 1001)).Get());
  const auto& second = result.model->sources[1];
  // Without an ntsc element the timebase is the rate itself.
  EXPECT_EQ(second.frameRate, RatioTime(25));
  EXPECT_FALSE(second.hasAudio);
  // The second sequence has no uuid, yet it must get an identifier that is neither nil nor the
  // same as the first one's, since sources are looked up by it.
  EXPECT_NE(second.id, s.id);
  EXPECT_FALSE(second.id.IsNil());
}

// Through the link: a bad file answers a failure status and writes a trace line.
class BadProjectOverTheLinkTest : public LinkTest {};

TEST_F(BadProjectOverTheLinkTest, OpeningFailsWithStatusAndTrace) {
  TempFolder folder;
  const auto path = folder.Write("bad.splx", Source(R"("duration": -1)"));
  // The sink below captures the list and the mutex by reference, so both are declared before it
  // and must outlive it.
  std::vector<std::string> lines;
  std::mutex mutex;
  // The level is set before the project is opened, so that the line about the failure reaches the
  // sink, and is put to -1 again afterwards so later tests are not affected.
  nuvcore::debug::SetTraceLevel("VeyraRenderServer", 0);
  const int sink = nuvcore::debug::AddTraceSink([&](std::string_view line) {
    // Trace lines may come from another thread than the test's own, so the list is changed and
    // read only under the lock.
    std::lock_guard lock(mutex);
    lines.emplace_back(line);
  });
  const auto server = ConnectServer<veyra::SplicaServer>();
  auto [status, project] = OpenProject(*server, path);
  // Removed before the checks, because an assertion that fails returns at once and would leave a
  // sink that refers to dead locals.
  nuvcore::debug::RemoveTraceSink(sink);
  nuvcore::debug::SetTraceLevel("VeyraRenderServer", -1);
  EXPECT_EQ(status, veyra::kConnectionStatus_BadInput);
  EXPECT_FALSE(project);
  std::lock_guard lock(mutex);
  // One failure writes one line. The size is asserted first because the checks below read the
  // first element.
  ASSERT_EQ(lines.size(), 1u);
  // The line gives the place in the file, the first source's duration, along with the reason; -1
  // breaks the rule that a duration is more than 0.
  EXPECT_NE(lines[0].find("sources[0].duration: must be more than 0"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(path), std::string::npos);
}

}  // namespace
