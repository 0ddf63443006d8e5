// Which clip an edit shows at a sequence frame and which of its media frames: clips at
// 25, 24000/1001 and 30 frames a second in a 30000/1001 sequence, tracks over tracks,
// gaps.
#include <algorithm>
#include <numeric>
#include <random>

#include "MediaFixture.h"

namespace mediatest {
namespace {

const RatioTime kNtsc(30000, 1001);

struct RateCase {
  const char* name;
  SampleVideo::Codec codec;
  RatioTime rate;
};

std::ostream& operator<<(std::ostream& out, const RateCase& c) { return out << c.name; }

class SequenceRateTest : public ::testing::TestWithParam<RateCase> {
 protected:
  static constexpr std::int32_t kFrames = 60;
  std::string File() {
    SampleVideo video;
    video.codec = GetParam().codec;
    video.rate = GetParam().rate;
    video.frames = kFrames;
    return SampleFile(std::string("rate-") + GetParam().name + ".mov", video);
  }
  // The media frame of sequence frame n: (n - start) sequence frames in clip frames,
  // rounded down, from the in point; worked out here in whole numbers.
  std::int64_t Expected(std::int64_t n, std::int64_t start, std::int64_t in) const {
    const RatioTime rate = GetParam().rate;
    const std::int64_t numerator = (n - start) * rate.numerator() * kNtsc.denominator();
    const std::int64_t denominator = rate.denominator() * kNtsc.numerator();
    return in + numerator / denominator;
  }
};

TEST_P(SequenceRateTest, EachSequenceFrameShowsItsMediaFrameInOrderAndAtRandom) {
  // The clip starts at sequence frame 5 and shows from media frame 3.
  const EditClip clip = Clip(File(), 5, 50, RatioTime(3), GetParam().rate);
  const MediaEdit edit = VideoEdit(kNtsc, {{clip}});
  std::vector<std::int64_t> order(45);
  std::iota(order.begin(), order.end(), 5);
  std::vector<std::int64_t> shuffled = order;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(11));
  MediaReader reader;
  Frame frame(64, 36);
  for (const auto* frames : {&order, &shuffled}) {
    for (const std::int64_t n : *frames) {
      const PictureOutcome outcome = reader.RenderPicture(edit, n, frame.Target());
      ASSERT_EQ(outcome.shown, PictureOutcome::Shown::Media) << "frame " << n << ": " << outcome.reason;
      EXPECT_EQ(outcome.mediaFrame, Expected(n, 5, 3)) << "frame " << n;
      EXPECT_EQ(frame.Index(), Expected(n, 5, 3)) << "frame " << n;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, SequenceRateTest,
                         ::testing::Values(RateCase{"Ffv125", SampleVideo::Codec::Ffv1Bgra, RatioTime(25)},
                                           RateCase{"Mpeg423976", SampleVideo::Codec::Mpeg4, RatioTime(24000, 1001)},
                                           RateCase{"Mpeg430", SampleVideo::Codec::Mpeg4, RatioTime(30)},
                                           RateCase{"Ffv130", SampleVideo::Codec::Ffv1Bgra, RatioTime(30)}),
                         [](const ::testing::TestParamInfo<RateCase>& info) { return std::string(info.param.name); });

// An in point that a transition moved by no whole number of frames: frames count from
// it, rounded down.
TEST(EditTimelineTest, AFractionalInPointCountsFromTheFraction) {
  SampleVideo video;
  video.frames = 30;
  const std::string file = SampleFile("fraction.mkv", video);
  EditClip clip = Clip(file, 0, 20, RatioTime(5, 2), RatioTime(25));
  const MediaEdit edit = VideoEdit(RatioTime(50), {{clip}});
  MediaReader reader;
  Frame frame(64, 36);
  // Media frame 2.5 + n / 2, rounded down.
  for (const auto& [n, media] : std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 2}, {1, 3}, {2, 3}, {3, 4}, {19, 12}}) {
    const PictureOutcome outcome = reader.RenderPicture(edit, n, frame.Target());
    EXPECT_EQ(outcome.mediaFrame, media) << "frame " << n;
    EXPECT_EQ(frame.Index(), media) << "frame " << n;
  }
}

// A clip whose out point comes before its span ends shows its last frame up to its end.
TEST(EditTimelineTest, MediaFramesStayBeforeTheOutPoint) {
  SampleVideo video;
  video.frames = 30;
  const std::string file = SampleFile("out-point.mkv", video);
  EditClip clip = Clip(file, 0, 20, RatioTime(4), RatioTime(25));
  clip.out = RatioTime(10);
  const MediaEdit edit = VideoEdit(RatioTime(25), {{clip}});
  MediaReader reader;
  Frame frame(64, 36);
  EXPECT_EQ(reader.RenderPicture(edit, 5, frame.Target()).mediaFrame, 9);
  EXPECT_EQ(reader.RenderPicture(edit, 6, frame.Target()).mediaFrame, 9);
  EXPECT_EQ(frame.Index(), 9);
}

// Two tracks: the upper one shows where it has a clip, the lower one elsewhere, and
// where neither has one the frame is black with alpha 255.
TEST(EditTimelineTest, TheTopmostClipShowsAndGapsAreBlack) {
  SampleVideo video;
  video.frames = 40;
  const std::string lower = SampleFile("lower.mkv", video);
  video.frames = 20;
  const std::string upper = SampleFile("upper.mkv", video);
  // V1: frames 0..29 show lower from media frame 0; V2: frames 10..19 show upper from 5.
  const MediaEdit edit = VideoEdit(RatioTime(25), {{Clip(lower, 0, 30, RatioTime(0), RatioTime(25), 1)},
                                                   {Clip(upper, 10, 20, RatioTime(5), RatioTime(25), 2)}});
  MediaReader reader;
  Frame frame(64, 36);
  for (std::int64_t n = 0; n < 34; ++n) {
    SCOPED_TRACE("frame " + std::to_string(n));
    const PictureOutcome outcome = reader.RenderPicture(edit, n, frame.Target());
    if (n >= 30) {
      ASSERT_EQ(outcome.shown, PictureOutcome::Shown::Gap);
      for (std::size_t i = 0; i < frame.Pixels().size(); i += 4) {
        const std::uint8_t* p = frame.Pixels().data() + i;
        ASSERT_TRUE(p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 255) << "pixel " << i / 4 << " is not black";
      }
      continue;
    }
    ASSERT_EQ(outcome.shown, PictureOutcome::Shown::Media) << outcome.reason;
    const bool onUpper = n >= 10 && n < 20;
    EXPECT_EQ(outcome.clipID, onUpper ? 2u : 1u);
    EXPECT_EQ(frame.Index(), onUpper ? n - 10 + 5 : n);
  }
}

}  // namespace
}  // namespace mediatest
