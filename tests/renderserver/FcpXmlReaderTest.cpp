// The render server's reading of Final Cut Pro XML into the clip items that show, as
// the server's media rendering takes them: tracks, edit points resolved through
// transitions, in and out in the item's own frames, media files as paths; and the
// warnings for what it read otherwise than written or left out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "linkwire/ConnectionStatus.h"
#include "renderserver/FcpXmlReader.h"

namespace {

using nuvmediatypes::RatioTime;
using veyra::renderserver::ClipItemModel;
using veyra::renderserver::ParseFcpXml;
using veyra::renderserver::ProjectReadResult;
using veyra::renderserver::SourceModel;

// The exact rate behind "29.97": what a timebase of 30 with ntsc TRUE must be read as. It is kept
// as a fraction so that rates and edit points can be compared for equality.
const RatioTime kNtsc30(30000, 1001);

// A 25 frames/s sequence of 250 frames whose media holds `media` (video and audio).
std::string Sequence(const std::string& media, const std::string& outside = "") {
  // The text in outside lands beside the sequence, ahead of it in the project's children, so a
  // test can describe things there that the sequence only refers to by id.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xmeml version=\"4\"><project><children>" + outside +
         "<sequence id=\"s1\"><name>Edit</name><duration>250</duration><rate><timebase>25</timebase></rate><media>" + media +
         "</media></sequence></children></project></xmeml>";
}

// Throws instead of asserting because it returns a value; GoogleTest reports the exception as a
// failure of the running test. The source is returned as a copy, so callers may pass a temporary
// result.
SourceModel OnlySource(const ProjectReadResult& result) {
  if (!result.model) throw std::runtime_error("not read: " + result.error);
  if (result.model->sources.size() != 1) throw std::runtime_error("not one source");
  return result.model->sources[0];
}

// Start and end count frames of the sequence, while in and out count frames at the item's own
// rate. The latter are fractions because an edit point moved by a transition can fall between two
// frames of the item.
void ExpectItem(const ClipItemModel& item, std::uint32_t clipID, std::uint32_t track, std::int64_t start, std::int64_t end,
                RatioTime rate, RatioTime in, RatioTime out, const std::string& path) {
  EXPECT_EQ(item.clipID, clipID);
  EXPECT_EQ(item.track, track);
  EXPECT_EQ(item.start, start);
  EXPECT_EQ(item.end, end);
  EXPECT_EQ(item.rate, rate);
  EXPECT_EQ(item.in, in);
  EXPECT_EQ(item.out, out);
  EXPECT_EQ(item.mediaPath, path);
}

// Two video tracks and two audio tracks as an export writes them: a dissolve between a
// 25 fps item and a 29.97 fps one, a disabled item, a back-referenced file, a title
// (generator) over the lower track, and an audio item with the video's file.
TEST(FcpXmlReaderTest, ClipItemsThatShowWithTheirTracksEditPointsAndMedia) {
  // A start or end of -1 leaves the edit point to the neighbouring transition, here one from 95 to
  // 105 with its centre at 100. Item a's out of 115 belongs to the transition's end (10 + 105), so
  // cutting at 100 brings it back to 110. Item b's in of 0 belongs to the transition's start at
  // 95, so its in moves forward by 5 sequence frames.
  const std::string video =
      "<video><track>"
      "<clipitem id='a'><name>A</name><start>0</start><end>-1</end><in>10</in><out>115</out>"
      "<file id='f1'><pathurl>file://localhost/media/a%20cam.mov</pathurl></file></clipitem>"
      "<transitionitem><start>95</start><end>105</end><alignment>center</alignment></transitionitem>"
      "<clipitem id='b'><name>B</name><rate><timebase>30</timebase><ntsc>TRUE</ntsc></rate>"
      "<start>-1</start><end>200</end><in>0</in><out>126</out><file id='f2'><pathurl>file:///media/b.mov</pathurl></file></clipitem>"
      "<clipitem id='c'><enabled>FALSE</enabled><start>200</start><end>250</end><in>0</in><out>50</out><file id='f1'/></clipitem>"
      "</track><track>"
      "<generatoritem><name>Title</name><start>20</start><end>40</end></generatoritem>"
      "<clipitem id='d'><start>150</start><end>170</end><in>5</in><out>25</out><file id='f1'/></clipitem>"
      "</track></video>";
  // The audio item only names f1, which the video part defines, so its path can come out right
  // only if file ids are shared between video and audio.
  const std::string audio =
      "<audio><track><clipitem id='e'><start>0</start><end>100</end><in>10</in><out>110</out><file id='f1'/></clipitem>"
      "</track></audio>";
  const SourceModel s = OnlySource(ParseFcpXml(Sequence(video + audio), "/p/edit.xml"));
  ASSERT_EQ(s.videoItems.size(), 3u);
  // The dissolve's middle (100) is the edit point: A ends 5 frames before its media's
  // end, B starts 5 sequence frames (5.994 of its own at 29.97) after its media's start.
  ExpectItem(s.videoItems[0], 1, 1, 0, 100, RatioTime(25), RatioTime(10), RatioTime(110), "/media/a cam.mov");
  ExpectItem(s.videoItems[1], 2, 1, 100, 200, kNtsc30, RatioTime(5) * kNtsc30 / RatioTime(25), RatioTime(126), "/media/b.mov");
  // A clipID is not a position in videoItems: d is the third item listed but carries 4, and 3
  // belongs to no listed item. Code that maps segments back to items has to compare IDs, not use
  // them as indexes.
  ExpectItem(s.videoItems[2], 4, 2, 150, 170, RatioTime(25), RatioTime(5), RatioTime(25), "/media/a cam.mov");
  EXPECT_EQ(s.videoItems[0].name, "A");
  ASSERT_EQ(s.audioItems.size(), 1u);
  // Audio items are numbered from 1 again, as are their tracks, so a clipID is unique only within
  // video or within audio.
  ExpectItem(s.audioItems[0], 1, 1, 0, 100, RatioTime(25), RatioTime(10), RatioTime(110), "/media/a cam.mov");

  // Segments: nothing under the dissolve or the title, the upper item over the lower.
  const auto ticks = [](std::int64_t frames) { return frames * 705600000 / 25; };
  // Spans are in ticks of 705600000 to the second, so one frame at 25 frames/s is 28224000 ticks,
  // with no remainder. The title from 20 to 40 splits item 1 into two pieces, and item 4 on the
  // upper track splits item 2 at 150 and 170. No piece follows 200, since the item there is
  // disabled.
  const struct {
    std::uint32_t clipID;
    std::int64_t start, end;
  } expected[] = {{1, 0, 20}, {1, 40, 95}, {2, 105, 150}, {4, 150, 170}, {2, 170, 200}};
  // Fatal, because the loop below indexes s.segments by the length of the expected table.
  ASSERT_EQ(s.segments.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE("segment " + std::to_string(i));
    EXPECT_EQ(s.segments[i].clipID, expected[i].clipID);
    EXPECT_EQ(s.segments[i].span.start, ticks(expected[i].start));
    EXPECT_EQ(s.segments[i].span.end, ticks(expected[i].end));
  }
  // The media of a piece is the part of the item's media it shows.
  EXPECT_EQ(s.segments[1].media.start, ticks(10 + 40));
  // With an in of 10 and equal rates, sequence frame n shows media frame 10 + n, so the piece from
  // 40 to 95 covers media frames 50 to 105.
  EXPECT_EQ(s.segments[1].media.end, ticks(10 + 95));
  // The clip span stays that of the whole item, up to the edit point at 100, although this piece
  // already stops at 95 where the dissolve begins.
  EXPECT_EQ(s.segments[1].clip.end, ticks(100));
}

// A stereo file split over two audio tracks, one channel each, and the filters an item
// asks for, which the model names for the renderer to tell what it leaves out.
TEST(FcpXmlReaderTest, SourceTracksAndFilters) {
  // The text in more goes into the filter element ahead of its effect, which is where the enabled
  // flag of a switched-off filter belongs.
  const auto filter = [](const std::string& name, const std::string& id, const std::string& more = "") {
    return "<filter>" + more + "<effect><name>" + name + "</name><effectid>" + id + "</effectid></effect></filter>";
  };
  // Time Remap is named as a filter only if it changes something: speed 100 played forwards is not
  // listed, while speed 50 is, and so is speed 100 in reverse.
  const auto speed = [](const std::string& value, const std::string& reverse) {
    return "<filter><effect><name>Time Remap</name><effectid>timeremap</effectid>"
           "<parameter><parameterid>speed</parameterid><value>" + value + "</value></parameter>"
           "<parameter><parameterid>reverse</parameterid><value>" + reverse + "</value></parameter></effect></filter>";
  };
  // Only the first audio item carries this definition. The other items give just the id, including
  // the video items, which stand before it in the document.
  const std::string file = "<file id='f'><pathurl>file:///m.mov</pathurl></file>";
  const std::string audio =
      "<audio>"
      "<track><clipitem><start>0</start><end>10</end>" + file +
      "<sourcetrack><mediatype>audio</mediatype><trackindex>1</trackindex></sourcetrack>" +
      filter("Audio Levels", "audiolevels") + "</clipitem></track>"
      "<track><clipitem><start>0</start><end>10</end><file id='f'/>"
      "<sourcetrack><mediatype>audio</mediatype><trackindex>2</trackindex></sourcetrack></clipitem></track>"
      "</audio>";
  // The speed is written "100.0" in the first item and "100" in the third, so the value has to be
  // compared as a number and not as text.
  const std::string video =
      "<video><track>"
      "<clipitem><start>0</start><end>10</end><file id='f'/>" + speed("100.0", "FALSE") +
      filter("Gaussian Blur", "gaussianblur") + filter("Crop", "crop", "<enabled>FALSE</enabled>") + "</clipitem>"
      "<clipitem><start>10</start><end>20</end><file id='f'/>" + speed("50", "FALSE") + "</clipitem>"
      "<clipitem><start>20</start><end>30</end><file id='f'/>" + speed("100", "TRUE") + filter("", "") + "</clipitem>"
      "</track></video>";
  const SourceModel s = OnlySource(ParseFcpXml(Sequence(video + audio), "/p/edit.xml"));
  ASSERT_EQ(s.audioItems.size(), 2u);
  EXPECT_EQ(s.audioItems[0].sourceTrack, 1u);
  EXPECT_EQ(s.audioItems[1].sourceTrack, 2u);
  EXPECT_EQ(s.audioItems[0].filters, std::vector<std::string>{"Audio Levels"});
  EXPECT_TRUE(s.audioItems[1].filters.empty());
  ASSERT_EQ(s.videoItems.size(), 3u);
  // Track indexes in the file start at 1, which leaves 0 free to mean that the item has no
  // sourcetrack element.
  EXPECT_EQ(s.videoItems[0].sourceTrack, 0u) << "the file does not say";
  EXPECT_EQ(s.videoItems[0].filters, std::vector<std::string>{"Gaussian Blur"}) << "speed 100, and a disabled crop";
  EXPECT_EQ(s.videoItems[1].filters, std::vector<std::string>{"Time Remap"});
  // The names keep the order of the filters in the item, and a filter with neither name nor ID
  // still gets an entry, so that it is not dropped silently.
  EXPECT_EQ(s.videoItems[2].filters, (std::vector<std::string>{"Time Remap", "a filter without a name"})) << "reversed";
}

TEST(FcpXmlReaderTest, PathUrlsBecomeLocalPaths) {
  // An empty host or localhost in any case is dropped, and any other host becomes a leading
  // //host. Only a percent sign with two hex digits is decoded, so "100%.mov" and "%zz%4" stay as
  // written, and a decoded byte that is not valid UTF-8, such as a lone E9, becomes U+FFFD. Before
  // a drive letter the slash goes, and "D|" turns into "D:". Text that is no file URL is taken as
  // a path already and is not decoded.
  const struct {
    const char* url;
    const char* path;
  } cases[] = {
      {"file://localhost/Volumes/Media/a.mov", "/Volumes/Media/a.mov"},
      {"file:///Volumes/Media/a.mov", "/Volumes/Media/a.mov"},
      {"FILE://LocalHost/a.mov", "/a.mov"},
      {"file:///Media/My%20Clip%2C%20take%202.mov", "/Media/My Clip, take 2.mov"},
      {"file:///Media/Caf%C3%A9.mov", "/Media/Caf\u00e9.mov"},
      {"file:///Media/Caf\u00e9 #1.mov", "/Media/Caf\u00e9 #1.mov"},
      {"file:///Media/100%.mov", "/Media/100%.mov"},
      {"file:///Media/%zz%4", "/Media/%zz%4"},
      {"file:///Media/%E9.mov", "/Media/\uFFFD.mov"},
      {"file://localhost/C:/Media/a.mov", "C:/Media/a.mov"},
      {"file:///D|/Media/a.mov", "D:/Media/a.mov"},
      {"file://server/share/a.mov", "//server/share/a.mov"},
      {"/Volumes/Media/a%20b.mov", "/Volumes/Media/a%20b.mov"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // The line breaks and spaces around the URL imitate indented XML and must not end up in the
    // path. For the empty URL they are all the element holds, and the path must still be empty.
    const SourceModel s = OnlySource(ParseFcpXml(
        Sequence("<video><track><clipitem><start>0</start><end>10</end><file id='f'><pathurl>\n   " + std::string(c.url) +
                 "\n   </pathurl></file></clipitem></track></video>"),
        "/p/edit.xml"));
    ASSERT_EQ(s.videoItems.size(), 1u);
    EXPECT_EQ(s.videoItems[0].mediaPath, c.path);
    // An item with an empty path still yields its segment, so a consumer of segments has to expect
    // an empty clipPath.
    ASSERT_EQ(s.segments.size(), 1u);
    EXPECT_EQ(s.segments[0].clipPath, c.path);
  }
}

TEST(FcpXmlReaderTest, WhatIsReadOtherwiseOrLeftOutIsAWarning) {
  // Each case must give exactly one warning. An item is left out when its place in the sequence
  // cannot be settled, as with "ten" or an end of 10 before a start of 20. It stays when a usable
  // reading remains: 10.75 is cut to 10, a missing file does not affect the item's place, and the
  // unknown alignment does no harm to an item that states its own end.
  const struct {
    const char* name;
    std::string items;
    std::size_t itemsRead;
    const char* warning;
  } cases[] = {
      {"a fraction", "<clipitem><start>0</start><end>10.75</end></clipitem>", 1, "clipitem[0]/end: 10.75 is read as 10"},
      {"no number", "<clipitem><start>0</start><end>ten</end></clipitem>", 0, "\"ten\" is not a number; the item is left out"},
      {"an end before the start", "<clipitem><start>20</start><end>10</end></clipitem>", 0, "not after its start"},
      {"-1 without a transition", "<clipitem><start>-1</start><end>10</end></clipitem>", 0, "no transition comes before"},
      {"an unknown alignment",
       "<clipitem><start>0</start><end>10</end></clipitem><transitionitem><start>5</start><end>15</end>"
       "<alignment>sideways</alignment></transitionitem>",
       1, "\"sideways\" is no alignment"},
      {"a file defined nowhere", "<clipitem><start>0</start><end>10</end><file id='lost'/></clipitem>", 1,
       "the file \"lost\" is defined nowhere"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProjectReadResult result = ParseFcpXml(Sequence("<video><track>" + c.items + "</track></video>"), "/p/edit.xml");
    // Also checks that the sequence remains a source when its only item was left out.
    EXPECT_EQ(OnlySource(result).videoItems.size(), c.itemsRead);
    ASSERT_EQ(result.warnings.size(), 1u);
    EXPECT_NE(result.warnings[0].find(c.warning), std::string::npos) << result.warnings[0];
    // The prefix lets a user find the element: the file's path, then the way down through the XML,
    // with indexes counted from 0.
    EXPECT_NE(result.warnings[0].find("/p/edit.xml: sequence[0]/video/track[0]/"), std::string::npos) << result.warnings[0];
  }
}

// A flag is read in the spellings exporters and people use, in any case and indented;
// anything else is read as the flag's default, with a warning that says so.
TEST(FcpXmlReaderTest, FlagsReadTheirUsualSpellingsAndWarnOnOthers) {
  // The whole word has to match, so "yess" and "2" are refused, the latter although 1 is accepted.
  // An empty element and a missing one both mean FALSE without a warning, since nothing was
  // written that could be misread.
  const struct {
    const char* ntsc;
    bool isNtsc;
    const char* warning;  // none when empty
  } cases[] = {
      {"<ntsc>TRUE</ntsc>", true, ""},   {"<ntsc>yes</ntsc>", true, ""},     {"<ntsc>Yes</ntsc>", true, ""},
      {"<ntsc>ON</ntsc>", true, ""},     {"<ntsc>1</ntsc>", true, ""},       {"<ntsc>\n   true\n  </ntsc>", true, ""},
      {"<ntsc>FALSE</ntsc>", false, ""}, {"<ntsc>no</ntsc>", false, ""},     {"<ntsc>Off</ntsc>", false, ""},
      {"<ntsc>0</ntsc>", false, ""},     {"<ntsc></ntsc>", false, ""},       {"", false, ""},
      {"<ntsc>maybe</ntsc>", false, "sequence[0]/rate/ntsc: \"maybe\" is not TRUE or FALSE; it is read as FALSE"},
      {"<ntsc>2</ntsc>", false, "\"2\" is not TRUE or FALSE"},
      {"<ntsc>yess</ntsc>", false, "\"yess\" is not TRUE or FALSE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ntsc);
    // The same flag is put into the sequence's rate and into the item's, so both places are
    // checked, and one bad spelling gives two warnings. The sequence stands directly under xmeml
    // here, with no project around it, and there is no XML declaration.
    const std::string xml = "<xmeml version='4'><sequence><name>E</name><duration>30</duration><rate><timebase>30</timebase>" +
                            std::string(c.ntsc) + "</rate><media><video><track><clipitem><start>0</start><end>30</end>" +
                            "<rate><timebase>30</timebase>" + c.ntsc + "</rate></clipitem></track></video></media></sequence></xmeml>";
    const ProjectReadResult result = ParseFcpXml(xml, "/p/edit.xml");
    const SourceModel s = OnlySource(result);
    const RatioTime rate = c.isNtsc ? kNtsc30 : RatioTime(30);
    EXPECT_EQ(s.frameRate, rate);
    ASSERT_EQ(s.videoItems.size(), 1u);
    EXPECT_EQ(s.videoItems[0].rate, rate);
    if (*c.warning == '\0') {
      // GoogleTest evaluates the streamed message only on failure, which here means that the list
      // has an element, so warnings[0] is not read from an empty list.
      EXPECT_TRUE(result.warnings.empty()) << result.warnings[0];
      continue;
    }
    // Fatal, because both entries are read below. Their order is fixed too: the sequence's rate is
    // reported before the item's.
    ASSERT_EQ(result.warnings.size(), 2u) << "one for the sequence's rate, one for the item's";
    EXPECT_NE(result.warnings[0].find(c.warning), std::string::npos) << result.warnings[0];
    EXPECT_NE(result.warnings[1].find("clipitem[0]/rate/ntsc"), std::string::npos) << result.warnings[1];
  }
  // An item or track enabled "no" or "off" does not show; one with no flag there shows.
  for (const auto& [enabled, shows] : std::vector<std::pair<std::string, bool>>{
           {"no", false}, {"OFF", false}, {"FALSE", false}, {"yes", true}, {"perhaps", true}}) {
    SCOPED_TRACE(enabled);
    const ProjectReadResult result = ParseFcpXml(
        Sequence("<video><track><clipitem><enabled>" + enabled + "</enabled><start>0</start><end>10</end></clipitem></track></video>"),
        "/p/edit.xml");
    // "perhaps" shows the item because enabled falls back to TRUE, whereas an unreadable ntsc
    // falls back to FALSE: the default belongs to the flag and not to the parser.
    EXPECT_EQ(OnlySource(result).videoItems.size(), shows ? 1u : 0u);
  }
}

TEST(FcpXmlReaderTest, ANestedSequenceIsAClipItemWithoutMediaAndNoSourceOfItsOwn) {
  // The inner sequence has its own name and media, so the checks can tell if either leaks out: the
  // source must still be called Edit, and the outer item must not take over m.mov. The empty
  // sequence element with the same id, placed in the project ahead of Edit, must not be counted as
  // a source either.
  const std::string nested =
      "<sequence id='inner'><name>Inner</name><duration>50</duration><rate><timebase>25</timebase></rate>"
      "<media><video><track><clipitem><start>0</start><end>50</end><file id='f'><pathurl>file:///m.mov</pathurl></file>"
      "</clipitem></track></video></media></sequence>";
  const ProjectReadResult result =
      ParseFcpXml(Sequence("<video><track><clipitem><start>0</start><end>50</end>" + nested + "</clipitem></track></video>",
                           "<sequence id='inner'/>"),
                  "/p/edit.xml");
  const SourceModel s = OnlySource(result);
  EXPECT_EQ(s.name, "Edit");
  ASSERT_EQ(s.videoItems.size(), 1u);
  EXPECT_EQ(s.videoItems[0].mediaPath, "");
  // The nested item keeps its place as a segment with an empty path, rather than leaving a gap in
  // the sequence.
  ASSERT_EQ(s.segments.size(), 1u);
  EXPECT_EQ(s.segments[0].clipPath, "");
}

// A back-referenced file is described outside the sequence; a change to it changes what
// the sequence shows, and so its content state.
TEST(FcpXmlReaderTest, TheContentStateFollowsABackReferencedFile) {
  // The sequence's own text is identical on each call and only the clip beside it differs. A
  // content state computed from the sequence element alone would therefore miss the change.
  const auto read = [](const std::string& url) {
    return OnlySource(ParseFcpXml(Sequence("<video><track><clipitem><start>0</start><end>10</end><file id='f'/></clipitem>"
                                           "</track></video>",
                                           "<clip><file id='f'><pathurl>" + url + "</pathurl></file></clip>"),
                                  "/p/edit.xml"))
        .contentState;
  };
  // Two separate reads of equal input must agree, so nothing that varies from one parse to the
  // next may enter the state.
  EXPECT_EQ(read("file:///a.mov"), read("file:///a.mov"));
  EXPECT_NE(read("file:///a.mov"), read("file:///b.mov"));
}

TEST(FcpXmlReaderTest, DeclaredEightBitEncodingsAreConverted) {
  // The name goes in as raw bytes and only the declaration says how to read them. A sequence
  // without any media is enough, since it still counts as a source.
  const auto named = [](const std::string& encoding, const std::string& name) {
    return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?><xmeml><sequence><name>" + name +
           "</name><duration>5</duration><rate><timebase>25</timebase></rate></sequence></xmeml>";
  };
  // One byte can mean different characters: 80 is the euro sign in windows-1252 but the control
  // character U+0080 in ISO-8859-1, while ISO-8859-15 has the euro at A4. Byte 81 has no character
  // in windows-1252 and becomes U+FFFD, without failing the read. Encoding names match in any
  // case.
  const struct {
    const char* encoding;
    std::string name;
    const char* read;
  } cases[] = {
      {"windows-1252", "\x80 \x93quoted\x94 \xE9", "\u20ac \u201cquoted\u201d \u00e9"},
      {"Windows-1252", "byte 81: \x81.", "byte 81: \uFFFD."},
      {"ISO-8859-1", "\xE9\x80", "\u00e9\u0080"},
      {"ISO-8859-15", "\xA4", "\u20ac"},
      {"utf-8", "\xC3\xA9", "\u00e9"},
      {"US-ASCII", "plain", "plain"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encoding);
    EXPECT_EQ(OnlySource(ParseFcpXml(named(c.encoding, c.name), "/p/edit.xml")).name, c.read);
  }
  // A name has to match as a whole, so "UTF-8//IGNORE" is refused although it starts with a known
  // one. An empty name is refused too, unlike a document with no declaration at all, which the
  // flag test reads. There is no fallback to a default encoding: the result has no model, and the
  // error quotes the name as declared.
  for (const char* unknown : {"x-nonsense-9", "../../tmp/x", "UTF-8//IGNORE", ""}) {
    SCOPED_TRACE(unknown);
    const ProjectReadResult result = ParseFcpXml(named(unknown, "x"), "/p/edit.xml");
    EXPECT_FALSE(result.model);
    EXPECT_EQ(result.status, veyra::kConnectionStatus_BadInput);
    EXPECT_NE(result.error.find("/p/edit.xml: the declared encoding \"" + std::string(unknown) + "\" is not one the server reads"),
              std::string::npos)
        << result.error;
  }
}

}  // namespace
