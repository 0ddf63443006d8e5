// Every frame of a clip is the picture of its own media frame, read in order and at
// random, for intra-only and long-GOP codecs with B-frames, in several containers, at
// rates that are no whole number of anything, with streams that start later than 0 and
// with pictures at times of their own.
#include <algorithm>
#include <numeric>
#include <random>

#include "MediaFixture.h"

namespace mediatest {
namespace {

struct ExactCase {
  const char* name;
  SampleVideo::Codec codec;
  const char* extension;
  RatioTime rate;
  RatioTime start;  // the stream's first presentation time, seconds
  std::int32_t frames;
  // The container can seek to every keyframe. NUT can resume only at its syncpoints,
  // which its muxer writes some 32 KiB apart: a file this small has one.
  bool seeksToKeyframes = true;
};

std::ostream& operator<<(std::ostream& out, const ExactCase& c) { return out << c.name; }

SampleVideo VideoOf(const ExactCase& c) {
  SampleVideo video;
  video.codec = c.codec;
  video.rate = c.rate;
  video.start = c.start;
  video.frames = c.frames;
  video.gop = 12;
  video.bFrames = 2;
  return video;
}

class FrameExactTest : public ::testing::TestWithParam<ExactCase> {
 protected:
  std::string File() { return SampleFile(std::string(GetParam().name) + GetParam().extension, VideoOf(GetParam())); }
  // The edit of one clip showing the whole file at its own rate.
  MediaEdit WholeFile() {
    return VideoEdit(GetParam().rate, {{Clip(File(), 0, GetParam().frames, RatioTime(0), GetParam().rate)}});
  }
};

TEST_P(FrameExactTest, InOrderEveryFrameIsItsOwnAndDecodedOnce) {
  MediaReader reader;
  const MediaEdit edit = WholeFile();
  Frame frame(64, 36);
  for (std::int64_t n = 0; n < GetParam().frames; ++n) {
    const PictureOutcome outcome = reader.RenderPicture(edit, n, frame.Target());
    ASSERT_EQ(outcome.shown, PictureOutcome::Shown::Media) << "frame " << n << ": " << outcome.reason;
    ASSERT_EQ(outcome.mediaFrame, n);
    ASSERT_EQ(frame.Index(), n) << "frame " << n;
  }
  const MediaReader::Counts counts = reader.Count();
  EXPECT_EQ(counts.picturesDecoded, GetParam().frames) << "each picture decoded once";
  EXPECT_EQ(counts.seeks, 0);
  EXPECT_EQ(counts.openVideoDecoders, 1u);
}

TEST_P(FrameExactTest, AtRandomEveryFrameIsItsOwnAndCostsAtMostAGop) {
  // One decoder thread: pictures decoded are then the work done (more threads decode
  // packets ahead, which a seek throws away).
  MediaReader reader({.decoderThreads = 1});
  const MediaEdit edit = WholeFile();
  std::vector<std::int64_t> order(std::size_t(GetParam().frames));
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  Frame frame(64, 36);
  // A keyframe every picture (FFV1) or every 12 (MPEG-4); B-frames reorder up to 3
  // pictures, and a seek may land one GOP early when an index counts decoding time.
  const bool longGop = GetParam().codec == SampleVideo::Codec::Mpeg4;
  const std::int64_t bound = longGop ? 12 + 2 + 1 : 2;
  for (const std::int64_t n : order) {
    const std::int64_t before = reader.Count().picturesDecoded;
    const PictureOutcome outcome = reader.RenderPicture(edit, n, frame.Target());
    ASSERT_EQ(outcome.shown, PictureOutcome::Shown::Media) << "frame " << n << ": " << outcome.reason;
    ASSERT_EQ(frame.Index(), n) << "frame " << n;
    if (GetParam().seeksToKeyframes) {
      EXPECT_LE(reader.Count().picturesDecoded - before, bound) << "frame " << n;
    }
  }
}

// Going back by one frame and forward by one, as a host stepping through a clip does.
TEST_P(FrameExactTest, SteppingBackAndForthShowsEachFrame) {
  MediaReader reader;
  const MediaEdit edit = WholeFile();
  Frame frame(64, 36);
  const std::int64_t last = GetParam().frames - 1;
  for (const std::int64_t n : {last, last - 1, last, std::int64_t(13), std::int64_t(12), std::int64_t(11), std::int64_t(12),
                               std::int64_t(0), std::int64_t(1), std::int64_t(0)}) {
    const PictureOutcome outcome = reader.RenderPicture(edit, n, frame.Target());
    ASSERT_EQ(outcome.shown, PictureOutcome::Shown::Media) << "frame " << n << ": " << outcome.reason;
    EXPECT_EQ(frame.Index(), n) << "frame " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, FrameExactTest,
    ::testing::Values(ExactCase{"Ffv1Mkv25", SampleVideo::Codec::Ffv1Bgra, ".mkv", RatioTime(25), RatioTime(0), 40},
                      ExactCase{"Ffv1Mov2997", SampleVideo::Codec::Ffv1Bgra, ".mov", RatioTime(30000, 1001), RatioTime(0), 40},
                      ExactCase{"Ffv1Yuv420Nut30", SampleVideo::Codec::Ffv1Yuv420, ".nut", RatioTime(30), RatioTime(0), 40, false},
                      ExactCase{"Mpeg4Mov30", SampleVideo::Codec::Mpeg4, ".mov", RatioTime(30), RatioTime(0), 60},
                      ExactCase{"Mpeg4Mkv23976", SampleVideo::Codec::Mpeg4, ".mkv", RatioTime(24000, 1001), RatioTime(0), 60},
                      ExactCase{"Mpeg4Avi25", SampleVideo::Codec::Mpeg4, ".avi", RatioTime(25), RatioTime(0), 60},
                      ExactCase{"Mpeg4Nut2997", SampleVideo::Codec::Mpeg4, ".nut", RatioTime(30000, 1001), RatioTime(0), 60, false},
                      ExactCase{"Mpeg4MkvStartsLater", SampleVideo::Codec::Mpeg4, ".mkv", RatioTime(25), RatioTime(3, 2), 60},
                      ExactCase{"Ffv1MovStartsLater", SampleVideo::Codec::Ffv1Bgra, ".mov", RatioTime(24000, 1001), RatioTime(10010, 24000), 40}),
    [](const ::testing::TestParamInfo<ExactCase>& info) { return std::string(info.param.name); });

// Pictures at times of their own (a varying rate): media frame m at the clip's rate
// shows the last picture whose time, counted in frames, rounds to m or less.
TEST(VariableRateTest, AFrameShowsThePictureOfItsTime) {
  SampleVideo video;
  video.codec = SampleVideo::Codec::Ffv1Bgra;
  video.rate = RatioTime(25);
  // Seconds of pictures 0..7; at 25 frames a second they fall on frames 0, 1, 3, 4, 6, 10, 11, 15.
  video.times = {RatioTime(0), RatioTime(40, 1000), RatioTime(120, 1000), RatioTime(161, 1000),
                 RatioTime(240, 1000), RatioTime(400, 1000), RatioTime(439, 1000), RatioTime(600, 1000)};
  const std::string file = SampleFile("variable.mkv", video);
  const MediaEdit edit = VideoEdit(RatioTime(25), {{Clip(file, 0, 16, RatioTime(0), RatioTime(25))}});
  const std::int64_t pictureAt[16] = {0, 1, 1, 2, 3, 3, 4, 4, 4, 4, 5, 6, 6, 6, 6, 7};
  MediaReader reader;
  Frame frame(64, 36);
  for (const bool backwards : {false, true}) {
    for (std::int64_t i = 0; i < 16; ++i) {
      const std::int64_t n = backwards ? 15 - i : i;
      const PictureOutcome outcome = reader.RenderPicture(edit, n, frame.Target());
      ASSERT_EQ(outcome.shown, PictureOutcome::Shown::Media) << "frame " << n << ": " << outcome.reason;
      EXPECT_EQ(frame.Index(), pictureAt[n]) << "frame " << n << (backwards ? " backwards" : " in order");
    }
  }
}

}  // namespace
}  // namespace mediatest
