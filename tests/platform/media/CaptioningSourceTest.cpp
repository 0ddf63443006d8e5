// Captioning sources made from WebVTT caption data.
#include <gtest/gtest.h>

#include "Hulm/CreateCaptioningSource.h"

namespace nmt = nuvmediatypes;
using nuvcore::utility::UTF16String;

namespace {

// Ticks in one millisecond; CuesOf divides by it, and the integer division drops any smaller
// remainder.
constexpr std::int64_t kMs = nmt::kTicksPerSecond / 1000;

// Passes no callbacks, so these tests also cover loading without progress reports.
Zyl::InterfaceRef<Hulm::ICaptioningSource> Make(std::string_view text) {
  return Hulm::CreateCaptioningSource(nuvcore::utility::ToUTF8String(text), nullptr);
}

struct Cue {
  std::int64_t startMs, endMs;
  std::u16string text;
};

std::vector<Cue> CuesOf(Hulm::ICaptioningSource& source) {
  std::vector<Cue> cues;
  for (std::uint32_t i = 0; i < source.GetCueCount(); ++i) {
    nmt::TickTime start, end;
    UTF16String text;
    EXPECT_EQ(source.GetCue(i, start, end, text), Zyl::kResult_Success);
    cues.push_back({start.Get() / kMs, end.Get() / kMs, std::u16string(text.begin(), text.end())});
  }
  return cues;
}

// The byte order mark, title, header line, NOTE and STYLE blocks yield no cues. Of the five timed
// blocks, 99 minutes and an end before the start are dropped, which leaves three. The line "intro"
// is a cue identifier and stays out of the text.
TEST(CreateCaptioningSource, ReadsCuesInOrder) {
  auto source = Make(
      "\xEF\xBB\xBFWEBVTT - a title\r\nKind: captions\r\n\r\n"
      "NOTE a comment\r\nthat spans lines\r\n\r\n"
      "STYLE\r\n::cue { color: red }\r\n\r\n"
      "intro\r\n00:01.000 --> 00:04.500 align:start\r\nHello\r\nworld\r\n\r\n"
      "01:00:00.250 --> 01:00:01.000\r\n\xC3\xA9t\xC3\xA9\r\n\r\n"
      "99:00.000 --> 00:01.000\r\nbad minutes\r\n\r\n"
      "00:05.000 --> 00:03.000\r\nends before it starts\r\n\r\n"
      "00:06.000 --> 00:07.000\n\nno text, LF only\n");
  ASSERT_TRUE(source);
  const std::vector<Cue> cues = CuesOf(*source);
  ASSERT_EQ(cues.size(), 3u);
  EXPECT_EQ(cues[0].startMs, 1000);
  EXPECT_EQ(cues[0].endMs, 4500);
  // The CRLF between two text lines of a cue becomes a single LF.
  EXPECT_EQ(cues[0].text, u"Hello\nworld");
  // One hour is 3600000 ms, plus the 250 ms of the timing line.
  EXPECT_EQ(cues[1].startMs, 3600250);
  EXPECT_EQ(cues[1].endMs, 3601000);
  EXPECT_EQ(cues[1].text, u"\u00e9t\u00e9");
  EXPECT_EQ(cues[2].startMs, 6000);
  EXPECT_EQ(cues[2].text, u"");
}

TEST(CreateCaptioningSource, RefusesDataThatIsNotWebVTT) {
  EXPECT_FALSE(Make(""));
  // The signature has to end after WEBVTT, so a longer word that starts with it is refused.
  EXPECT_FALSE(Make("WEBVTTX\n\n00:01.000 --> 00:02.000\nx\n"));
  EXPECT_FALSE(Make("1\n00:00:01,000 --> 00:00:02,000\nan SRT file\n"));
  // The bare signature is valid: it gives a source with no cues, not an empty reference.
  auto empty = Make("WEBVTT");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->GetCueCount(), 0u);
}

// A timing line that cannot be read costs only its own cue and reading goes on. The last cue shows
// that spaces around the arrow are optional.
TEST(CreateCaptioningSource, SkipsTimingsThatCannotBeRead) {
  auto source = Make(
      "WEBVTT\n\n"
      "00:01.00 --> 00:02.000\nshort millis\n\n"
      "00:01.000 -> 00:02.000\nwrong arrow\n\n"
      "123456:00:00.000 --> 123456:00:01.000\ntoo many hours\n\n"
      "00:01.000 --> 00:02.000x\njunk after\n\n"
      "00:08.000-->00:09.000\nkept\n");
  ASSERT_TRUE(source);
  const std::vector<Cue> cues = CuesOf(*source);
  ASSERT_EQ(cues.size(), 1u);
  EXPECT_EQ(cues[0].text, u"kept");

  nmt::TickTime start{7}, end{8};
  UTF16String text(u"untouched");
  // Index 1 is one past the only cue; the call fails and leaves the caller's values as they were.
  EXPECT_EQ(source->GetCue(1, start, end, text), Zyl::kResult_Failure);
  EXPECT_EQ(start.Get(), 7);
  EXPECT_EQ(text, u"untouched");
}

TEST(CreateCaptioningSource, ReportsProgressWhenAsked) {
  // Starts at a value no fraction can have, so the check for 1.0 also proves that the callback
  // ran. Each report overwrites the one before, so the last one is seen.
  double reported = -1.0;
  nuvcaptioning::ProgressCallbacks callbacks;
  callbacks.onProgress = [&](double fraction) { reported = fraction; };
  EXPECT_TRUE(Hulm::CreateCaptioningSource(nuvcore::utility::ToUTF8String("WEBVTT\n"), &callbacks));
  EXPECT_EQ(reported, 1.0);
}

}  // namespace
