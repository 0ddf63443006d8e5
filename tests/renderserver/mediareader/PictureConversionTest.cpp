// How a clip's picture lands in a frame: unchanged where the sizes and pixel shapes are
// the same and the format converts without loss, scaled to fit with black bars where
// they are not, and interlaced pictures one line lower for the other field dominance.
#include <cstring>

#include "MediaFixture.h"

namespace mediatest {
namespace {

using veyra::samplemedia::SamplePixel;

std::string TexturedFile() {
  SampleVideo video;
  video.codec = SampleVideo::Codec::Ffv1Bgra;
  video.textured = true;
  video.frames = 10;
  return SampleFile("textured.mkv", video);
}

MediaEdit OneClip(const std::string& file) { return VideoEdit(RatioTime(25), {{Clip(file, 0, 10, RatioTime(0), RatioTime(25))}}); }

struct FormatCase {
  const char* name;
  nuvmediatypes::PixelFormat format;
};

std::ostream& operator<<(std::ostream& out, const FormatCase& c) { return out << c.name; }

class LosslessFormatTest : public ::testing::TestWithParam<FormatCase> {};

// A lossless BGRA picture of the frame's size arrives pixel for pixel: in BGRA as it
// is, in ARGB with its bytes in that order, in BGRF as each byte / 255.
TEST_P(LosslessFormatTest, EveryPixelArrivesUnchanged) {
  MediaReader reader;
  const MediaEdit edit = OneClip(TexturedFile());
  Frame frame(64, 36, GetParam().format);
  const std::int64_t n = 7;
  ASSERT_EQ(reader.RenderPicture(edit, n, frame.Target()).shown, PictureOutcome::Shown::Media);
  const std::uint32_t fourcc = GetParam().format.fourcc;
  for (std::int32_t y = 0; y < 36; ++y) {
    for (std::int32_t x = 0; x < 64; ++x) {
      const auto bgr = SamplePixel(n, x, y, 64, true);
      const std::uint8_t* p = frame.Pixels().data() + std::size_t(y) * frame.Target().rowBytes + std::size_t(x) * nuvmediatypes::BytesPerPixel(GetParam().format);
      if (fourcc == nuvmediatypes::kPixelFormat_BGRA_32f.fourcc) {
        float value[4];
        std::memcpy(value, p, sizeof value);
        ASSERT_TRUE(value[0] == bgr[0] / 255.0f && value[1] == bgr[1] / 255.0f && value[2] == bgr[2] / 255.0f && value[3] == 1.0f)
            << "pixel " << x << "," << y;
      } else if (fourcc == nuvmediatypes::kPixelFormat_ARGB_8u.fourcc) {
        ASSERT_TRUE(p[0] == 255 && p[1] == bgr[2] && p[2] == bgr[1] && p[3] == bgr[0]) << "pixel " << x << "," << y;
      } else {
        ASSERT_TRUE(p[0] == bgr[0] && p[1] == bgr[1] && p[2] == bgr[2] && p[3] == 255) << "pixel " << x << "," << y;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, LosslessFormatTest,
                         ::testing::Values(FormatCase{"BGRA", nuvmediatypes::kPixelFormat_BGRA_8u},
                                           FormatCase{"ARGB", nuvmediatypes::kPixelFormat_ARGB_8u},
                                           FormatCase{"BGRF", nuvmediatypes::kPixelFormat_BGRA_32f}),
                         [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

struct FitCase {
  const char* name;
  std::int32_t mediaWidth, mediaHeight;
  std::array<std::int32_t, 2> sampleAspect;   // of the media's pixels
  std::int32_t frameWidth, frameHeight;
  nuvmediatypes::PixelAspectRatio frameAspect;  // of the frame's pixels
  // Where the picture lands.
  std::int32_t x, y, width, height;
};

std::ostream& operator<<(std::ostream& out, const FitCase& c) { return out << c.name; }

class FitTest : public ::testing::TestWithParam<FitCase> {};

// The picture keeps its display aspect: it fills the frame's width or height, centred,
// and the rest is black with alpha 255.
TEST_P(FitTest, ThePictureFitsWithBlackBars) {
  const FitCase& c = GetParam();
  SampleVideo video;
  video.codec = SampleVideo::Codec::Ffv1Yuv420;
  video.width = c.mediaWidth;
  video.height = c.mediaHeight;
  video.sampleAspect = c.sampleAspect;
  video.frames = 4;
  const std::string file = SampleFile(std::string("fit-") + c.name + ".mkv", video);
  MediaReader reader;
  Frame frame(c.frameWidth, c.frameHeight);
  frame.Target().pixelAspect = c.frameAspect;
  ASSERT_EQ(reader.RenderPicture(OneClip(file), 3, frame.Target()).shown, PictureOutcome::Shown::Media);
  EXPECT_EQ(frame.IndexIn(c.x, c.y, c.width, c.height), 3);
  for (std::int32_t y = 0; y < c.frameHeight; ++y) {
    for (std::int32_t x = 0; x < c.frameWidth; ++x) {
      const std::uint8_t* p = frame.At(x, y);
      const bool inside = x >= c.x && x < c.x + c.width && y >= c.y && y < c.y + c.height;
      ASSERT_EQ(p[3], 255) << "pixel " << x << "," << y;
      if (!inside) {
        ASSERT_TRUE(p[0] == 0 && p[1] == 0 && p[2] == 0) << "pixel " << x << "," << y << " outside the picture is not black";
      } else {
        // Every level of the sample picture is 24 or more: the picture reaches its edges.
        ASSERT_GT(std::max({p[0], p[1], p[2]}), 12) << "pixel " << x << "," << y << " inside the picture is black";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, FitTest,
    ::testing::Values(
        // 16:9 into a square frame: bars above and below (height 48 x 36 / 64 = 27).
        FitCase{"Letterbox", 64, 36, {1, 1}, 48, 48, {1, 1}, 0, 10, 48, 27},
        // 4:3 into 16:9: bars left and right (width 36 x 4 / 3 = 48).
        FitCase{"Pillarbox", 48, 36, {1, 1}, 64, 36, {1, 1}, 8, 0, 48, 36},
        // Anamorphic 48 x 36 pixels of 4:3 shape show 16:9: they fill a 64 x 36 frame.
        FitCase{"WidePixels", 48, 36, {4, 3}, 64, 36, {1, 1}, 0, 0, 64, 36},
        // A 16:9 picture in a frame of wide pixels (48 x 36 of 4:3): it fills it too.
        FitCase{"WideFramePixels", 64, 36, {1, 1}, 48, 36, {4, 3}, 0, 0, 48, 36},
        // Larger than the frame: scaled down, same shape.
        FitCase{"Smaller", 128, 72, {1, 1}, 64, 36, {1, 1}, 0, 0, 64, 36}),
    [](const ::testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

struct FieldCase {
  const char* name;
  std::int32_t mediaOrder;  // 1 top field first, 2 bottom field first
  std::int32_t frameType;   // 0 progressive, 1 upper first, 2 lower first
  bool lower;               // the picture lands one line lower
};

std::ostream& operator<<(std::ostream& out, const FieldCase& c) { return out << c.name; }

class FieldOrderTest : public ::testing::TestWithParam<FieldCase> {};

// An interlaced picture keeps each field in its time: where the frame's field dominance
// is the other one, the picture moves down one line (the first row black).
TEST_P(FieldOrderTest, FieldsKeepTheirTime) {
  const FieldCase& c = GetParam();
  SampleVideo video;
  video.codec = SampleVideo::Codec::Ffv1Bgra;
  video.textured = true;
  video.fieldOrder = c.mediaOrder;
  video.frames = 4;
  const std::string file = SampleFile(std::string("fields-") + (c.mediaOrder == 1 ? "top" : "bottom") + ".mov", video);
  MediaReader reader;
  Frame frame(64, 36);
  frame.Target().fieldType = c.frameType;
  ASSERT_EQ(reader.RenderPicture(OneClip(file), 2, frame.Target()).shown, PictureOutcome::Shown::Media);
  const std::int32_t shift = c.lower ? 1 : 0;
  for (std::int32_t y = 0; y < 36; ++y) {
    for (std::int32_t x = 0; x < 64; ++x) {
      const std::uint8_t* p = frame.At(x, y);
      if (y < shift) {
        ASSERT_TRUE(p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 255) << "pixel " << x << "," << y;
        continue;
      }
      const auto bgr = SamplePixel(2, x, y - shift, 64, true);
      ASSERT_TRUE(p[0] == bgr[0] && p[1] == bgr[1] && p[2] == bgr[2]) << "pixel " << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Orders, FieldOrderTest,
                         ::testing::Values(FieldCase{"TopIntoUpper", 1, 1, false}, FieldCase{"TopIntoLower", 1, 2, true},
                                           FieldCase{"BottomIntoUpper", 2, 1, true}, FieldCase{"BottomIntoLower", 2, 2, false},
                                           FieldCase{"TopIntoProgressive", 1, 0, false}),
                         [](const ::testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

// Scaled to a frame of another height, an interlaced picture is scaled field by field:
// the top field's rows (coding the frame) and the bottom field's (coding frame + 100)
// stay apart, never blended, and for the other dominance they trade places.
TEST(FieldScalingTest, FieldsAreScaledApart) {
  SampleVideo video;
  video.codec = SampleVideo::Codec::Ffv1Bgra;
  video.fieldOrder = 1;
  video.oddRowsAhead = 100;
  video.frames = 4;
  const std::string file = SampleFile("fields-apart.mkv", video);
  for (const std::int32_t frameType : {1, 2}) {
    SCOPED_TRACE("field type " + std::to_string(frameType));
    MediaReader reader;
    Frame frame(128, 72);
    frame.Target().fieldType = frameType;
    ASSERT_EQ(reader.RenderPicture(OneClip(file), 2, frame.Target()).shown, PictureOutcome::Shown::Media);
    // Rows well inside the picture (away from its first and last rows of each field).
    for (std::int32_t y = 4; y < 68; ++y) {
      const bool topField = (y % 2 == 0) == (frameType == 1);
      EXPECT_EQ(frame.IndexIn(0, y, 128, 1), topField ? 2 : 102) << "row " << y;
    }
  }
}

}  // namespace
}  // namespace mediatest
