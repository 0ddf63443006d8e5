// AdjustRenderParameters: the normalised record for a table of native frames and
// requests (size, aspect ratio, field type, quality), and the pixel format choice.
#include <gtest/gtest.h>

#include <limits>
#include <ostream>

#include "source/VeyraSource.h"
#include "FakeLinkSource.h"

namespace {

using nuvmediatypes::FieldType;
using nuvmediatypes::PixelAspectRatio;
using nuvmediatypes::RenderQuality;
using VeyraMedia::VeyraSource;
using VeyraMediaTest::FakeLinkDescription;
using VeyraMediaTest::FakeLinkSource;

constexpr FieldType kProgressive = nuvmediatypes::kFieldType_Progressive;
// Upper and lower field first are the interlaced types, for which an odd output height is raised
// to the next even one.
constexpr FieldType kUpper = nuvmediatypes::kFieldType_UpperFirst;
constexpr FieldType kLower = nuvmediatypes::kFieldType_LowerFirst;
// As a native type this leaves the request's field type in place; as a request it takes the native
// one. When both sides say it, the result is progressive.
constexpr FieldType kAnyField = nuvmediatypes::kFieldType_Any;
constexpr PixelAspectRatio kSquare = nuvmediatypes::kPixelAspectRatio_Square;
// As a request this stands for the native aspect ratio, so the requested width and height are not
// reshaped.
constexpr PixelAspectRatio kAnyAspect = nuvmediatypes::kPixelAspectRatio_Any;

// One row holds the native frame, the request and the frame expected from them. The rows are
// filled by position, so the order of these fields must match the table.
struct AdjustCase {
  const char* name;
  // Native frame.
  std::int32_t nativeWidth, nativeHeight;
  // A numerator and a denominator, width to height of one pixel: 10:11 is a pixel slightly
  // narrower than it is tall.
  PixelAspectRatio nativeAspect;
  FieldType nativeFieldType;
  // Request: edges, aspect ratio, field type, quality.
  std::int32_t left, top, right, bottom;
  // When it differs from the native ratio, the request is first converted to native pixels and
  // only then scaled.
  PixelAspectRatio aspect;
  FieldType fieldType;
  // Counts only for an interlaced native frame that is asked for another field type: high and max
  // then render the full size, draft still scales.
  RenderQuality quality;
  // Result size and field type.
  std::int32_t width, height;
  FieldType resultFieldType;
};

// GoogleTest prints a parameter through this operator, so a failure shows the name of the row.
std::ostream& operator<<(std::ostream& os, const AdjustCase& c) { return os << c.name; }

constexpr RenderQuality kHigh = nuvmediatypes::kRenderQuality_High;
// A request from this value to the largest one is 4294967295 wide, a distance that overflows
// 32-bit signed arithmetic.
constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr RenderQuality kDraft = nuvmediatypes::kRenderQuality_Draft;

// The smaller of the two scales applies to both sides, is at most 1, and the results are rounded
// to the nearest integer. For 1920 x 541 against 1920 x 1080 the scale is 541/1080, so the width
// is 961.8 and becomes 962; an interlaced frame then raises 541 to 542. With a request of 1919 x
// 1080 the scale is 1919/1920 and the height of 1079.4 becomes 1079. A request without a positive
// size on both sides means the native size. A native side above 32768 gives an empty frame.
const AdjustCase kCases[] = {
    // Native 1920 x 1080, square pixels, progressive.
    {"half size stays", 1920, 1080, kSquare, kProgressive, 0, 0, 960, 540, kSquare, kProgressive, kHigh, 960, 540,
     kProgressive},
    {"never enlarged", 1920, 1080, kSquare, kProgressive, 0, 0, 3840, 2160, kSquare, kProgressive, kHigh, 1920, 1080,
     kProgressive},
    {"shape kept at the smaller scale", 1920, 1080, kSquare, kProgressive, 0, 0, 960, 1080, kSquare, kProgressive,
     kHigh, 960, 540, kProgressive},
    {"zero size is the native size", 1920, 1080, kSquare, kProgressive, 0, 0, 0, 0, kSquare, kProgressive, kHigh, 1920,
     1080, kProgressive},
    {"zero height is the native size", 1920, 1080, kSquare, kProgressive, 0, 0, 960, 0, kSquare, kProgressive, kHigh,
     1920, 1080, kProgressive},
    {"edges given the wrong way round ask for the native size", 1920, 1080, kSquare, kProgressive, 960, 540, 0, 0,
     kSquare, kProgressive, kHigh, 1920, 1080, kProgressive},
    {"offset edges count only by their distance", 1920, 1080, kSquare, kProgressive, 100, 50, 1060, 590, kSquare,
     kProgressive, kHigh, 960, 540, kProgressive},
    {"a hair below native scales by that hair", 1920, 1080, kSquare, kProgressive, 0, 0, 1919, 1080, kSquare,
     kProgressive, kHigh, 1919, 1079, kProgressive},
    {"any aspect ratio is the native one", 1920, 1080, kSquare, kProgressive, 0, 0, 960, 540, kAnyAspect, kProgressive,
     kHigh, 960, 540, kProgressive},
    {"aspect 2.0 doubles the width", 1920, 1080, kSquare, kProgressive, 0, 0, 480, 540, PixelAspectRatio{2, 1},
     kProgressive, kHigh, 960, 540, kProgressive},
    {"aspect 0.5 doubles the height", 1920, 1080, kSquare, kProgressive, 0, 0, 960, 270, PixelAspectRatio{1, 2},
     kProgressive, kHigh, 960, 540, kProgressive},
    {"a degenerate aspect ratio does not reshape", 1920, 1080, kSquare, kProgressive, 0, 0, 960, 540,
     PixelAspectRatio{0, 1}, kProgressive, kHigh, 960, 540, kProgressive},
    {"the native field type replaces the requested one", 1920, 1080, kSquare, kProgressive, 0, 0, 960, 540, kSquare,
     kUpper, kDraft, 960, 540, kProgressive},
    // Native field type 4 (any): the request's own field type stays.
    {"odd height of an interlaced frame is made even", 1920, 1080, kSquare, kAnyField, 0, 0, 1920, 541, kSquare, kUpper,
     kHigh, 962, 542, kUpper},
    {"lower field first is interlaced too", 1920, 1080, kSquare, kAnyField, 0, 0, 1920, 541, kSquare, kLower, kHigh,
     962, 542, kLower},
    {"odd height of a progressive frame stays", 1920, 1080, kSquare, kAnyField, 0, 0, 1920, 541, kSquare, kProgressive,
     kHigh, 962, 541, kProgressive},
    {"any field type on any native becomes progressive", 1920, 1080, kSquare, kAnyField, 0, 0, 960, 540, kSquare,
     kAnyField, kHigh, 960, 540, kProgressive},
    // Native interlaced: a request for another field type at high quality renders full size.
    {"other field type at high quality renders the native frame", 1920, 1080, kSquare, kUpper, 0, 0, 960, 540, kSquare,
     kProgressive, kHigh, 1920, 1080, kUpper},
    {"other field type at max quality renders the native frame", 1920, 1080, kSquare, kUpper, 0, 0, 960, 540, kSquare,
     kLower, nuvmediatypes::kRenderQuality_Max, 1920, 1080, kUpper},
    {"other field type at draft quality is scaled", 1920, 1080, kSquare, kUpper, 0, 0, 960, 540, kSquare, kProgressive,
     kDraft, 960, 540, kUpper},
    {"any field type takes the native one and is scaled", 1920, 1080, kSquare, kLower, 0, 0, 960, 540, kSquare,
     kAnyField, kHigh, 960, 540, kLower},
    {"same field type is scaled", 1920, 1080, kSquare, kUpper, 0, 0, 960, 540, kSquare, kUpper, kHigh, 960, 540,
     kUpper},
    // Non-square native pixels.
    {"native aspect 10:11 at a third", 720, 480, PixelAspectRatio{10, 11}, kProgressive, 0, 0, 240, 160, kAnyAspect,
     kProgressive, kHigh, 240, 160, kProgressive},
    // 300 x 240 square pixels are 330 x 240 native ones: scale 0.4583 (0.4167 without the correction).
    {"square request against 10:11 is widened first", 720, 480, PixelAspectRatio{10, 11}, kProgressive, 0, 0, 300,
     240, kSquare, kProgressive, kHigh, 330, 220, kProgressive},
    // A native frame of zero size stays zero for positive requests.
    {"zero native size", 0, 0, kSquare, kProgressive, 0, 0, 960, 540, kSquare, kProgressive, kHigh, 0, 0,
     kProgressive},
    // Sizes no frame can have (beyond 32768, or edges whose distance does not fit 32 bits)
    // are scaled like any other request: the output never exceeds the native frame.
    {"a request beyond 32768 a side is scaled by its other side", 1920, 1080, kSquare, kProgressive, 0, 0, 40000, 100,
     kSquare, kProgressive, kHigh, 178, 100, kProgressive},
    {"a request one past 32768 wide and one row high", 1920, 1080, kSquare, kProgressive, 0, 0, 32769, 1, kSquare,
     kProgressive, kHigh, 2, 1, kProgressive},
    {"a request beyond 32768 on both sides gives the native frame", 1920, 1080, kSquare, kProgressive, 0, 0, 40000,
     40000, kSquare, kProgressive, kHigh, 1920, 1080, kProgressive},
    {"a request beyond 32768 of an interlaced frame is made even", 1920, 1080, kSquare, kUpper, 0, 0, 40000, 101,
     kSquare, kAnyField, kHigh, 180, 102, kUpper},
    {"a request beyond 32768 of square pixels against 10:11", 720, 480, PixelAspectRatio{10, 11}, kProgressive, 0, 0,
     100000, 240, kSquare, kProgressive, kHigh, 360, 240, kProgressive},
    {"edges at both ends of the range give the native frame", 1920, 1080, kSquare, kProgressive, kInt32Min,
     kInt32Min, kInt32Max, kInt32Max, kSquare, kProgressive, kHigh, 1920, 1080, kProgressive},
    {"edges the wrong way round at both ends ask for the native frame", 1920, 1080, kSquare, kProgressive, kInt32Max,
     kInt32Max, kInt32Min, kInt32Min, kSquare, kProgressive, kHigh, 1920, 1080, kProgressive},
    {"the largest frame is kept", 32768, 32768, kSquare, kProgressive, 0, 0, 32768, 32768, kSquare, kProgressive, kHigh,
     32768, 32768, kProgressive},
    {"a native size beyond any frame is empty", kInt32Max, kInt32Max, kSquare, kProgressive, 0, 0, 960, 540, kSquare,
     kProgressive, kHigh, 0, 0, kProgressive},
    {"a native width beyond any frame is empty", 32769, 1080, kSquare, kProgressive, 0, 0, 0, 0, kSquare, kProgressive,
     kHigh, 0, 0, kProgressive},
    {"an odd native height beyond any frame is not made even", 1920, kInt32Max, kSquare, kAnyField, 0, 0, 0, 0, kSquare,
     kUpper, kHigh, 0, 0, kUpper},
    {"an odd native height at the limit is made even", 1920, 32767, kSquare, kAnyField, 0, 0, 0, 0, kSquare, kUpper,
     kHigh, 1920, 32768, kUpper},
};

class SourceAdjustRenderParametersTest : public ::testing::TestWithParam<AdjustCase> {};

// The record is both input and output: it goes in with the request and comes back describing the
// frame that will be rendered.
TEST_P(SourceAdjustRenderParametersTest, RewritesTheRecordToTheRenderedFrame) {
  const AdjustCase& c = GetParam();
  FakeLinkDescription description;
  // The rectangle is given as origin, width and height, unlike the record below, which holds four
  // edges.
  description.frameSize = {0, 0, c.nativeWidth, c.nativeHeight};
  description.pixelAspectRatio = c.nativeAspect;
  description.fieldType = c.nativeFieldType;
  Zyl::InterfaceRef<VeyraSource> source;
  // The source is used right after this, so a failed creation must end the test.
  ASSERT_EQ(VeyraSource::CreateSource(source, FakeLinkSource::Make(description), 0), Zyl::kResult_Success);

  Hulm::RenderParameters record;
  record.pixelFormat = nuvmediatypes::kPixelFormat_BGRA_8u;
  record.left = c.left;
  record.top = c.top;
  record.right = c.right;
  record.bottom = c.bottom;
  record.pixelAspectRatio = c.aspect;
  record.fieldType = c.fieldType;
  record.renderQuality = c.quality;
  // The call goes through the interface, as a host would make it, and the row's values are
  // replaced in the record that is passed in.
  ASSERT_EQ(static_cast<Hulm::IVideoSource*>(source.Get())->AdjustRenderParameters(nuvmediatypes::kTime_Zero, &record),
            Zyl::kResult_Success);

  // The origin of the request is not kept: edges of 100, 50, 1060 and 590 come back as 0, 0, 960
  // and 540.
  EXPECT_EQ(record.left, 0);
  EXPECT_EQ(record.top, 0);
  EXPECT_EQ(record.Width(), c.width);
  EXPECT_EQ(record.Height(), c.height);
  EXPECT_EQ(record.fieldType, c.resultFieldType);
  // Both parts are compared one by one, so a ratio that is equal in value but reduced or expanded
  // would fail.
  EXPECT_EQ(record.pixelAspectRatio.numerator, c.nativeAspect.numerator) << "the native aspect ratio, as it stands";
  EXPECT_EQ(record.pixelAspectRatio.denominator, c.nativeAspect.denominator);
  EXPECT_EQ(record.renderQuality, c.quality) << "left as requested";
}

// No name generator is given, so the tests are numbered by row; the row names contain spaces,
// which GoogleTest does not allow in test names.
INSTANTIATE_TEST_SUITE_P(Cases, SourceAdjustRenderParametersTest, ::testing::ValuesIn(kCases));

// A link source whose frame lies where its far edge does not fit 32 bits: the native
// rect's right or bottom wrapped around, so the rect is no frame and the output is empty.
TEST(SourceAdjustNativeRectTest, ANativeRectWhoseFarEdgeWrappedIsNoFrame) {
  // In the first rectangle the right edge would be 2147483647 - 5 + 64, which is past the 32-bit
  // range; the second does the same to the bottom edge and the third to both. One wrapped edge is
  // enough to empty the whole frame.
  const nuvcore::geom::RectT<std::int32_t> kRects[] = {
      {kInt32Max - 5, 0, 64, 36},
      {0, kInt32Max - 5, 64, 36},
      {kInt32Max, kInt32Max, kInt32Max, kInt32Max},
  };
  for (const auto& rect : kRects) {
    // The rectangles have no names, so the trace prints their numbers to tell which one failed.
    SCOPED_TRACE(::testing::Message() << rect.x << "," << rect.y << " " << rect.width << "x" << rect.height);
    FakeLinkDescription description;
    description.frameSize = rect;
    Zyl::InterfaceRef<VeyraSource> source;
    ASSERT_EQ(VeyraSource::CreateSource(source, FakeLinkSource::Make(description), 0), Zyl::kResult_Success);
    Hulm::RenderParameters record;
    record.fieldType = kUpper;
    ASSERT_EQ(static_cast<Hulm::IVideoSource*>(source.Get())->AdjustRenderParameters(nuvmediatypes::kTime_Zero, &record),
              Zyl::kResult_Success);
    // Both edges are checked, because an output with only one side at 0 would keep a stray size in
    // the other.
    EXPECT_EQ(record.right, 0);
    EXPECT_EQ(record.bottom, 0);
  }
}

// The row holds what the link source offers, what the caller asks for and at which quality, and
// the format that must be chosen.
struct FormatCase {
  const char* name;
  // The order matters when any format is accepted, since the first one is then taken.
  nuvmediatypes::PixelFormatVector offered;
  nuvmediatypes::PixelFormat requested;
  RenderQuality quality;
  nuvmediatypes::PixelFormat chosen;
};

TEST(SourceAdjustPixelFormatTest, ThePixelFormatIsTheNearestOfTheOfferedOnes) {
  using nuvmediatypes::kPixelFormat_ARGB_8u;
  using nuvmediatypes::kPixelFormat_BGRA_32f;
  using nuvmediatypes::kPixelFormat_BGRA_8u;
  // An exact match wins first, then a format with the same code, whatever its properties: BGRA
  // with properties 7 gets the offered 8-bit BGRA. Only when the code is missing too does the
  // quality decide, with the 32-bit float format at high and the 8-bit one at draft. The two rows
  // for this list the formats in opposite orders, and in both the chosen one stands last, so
  // simply taking the first would fail. An empty offer leaves the request as it is.
  const FormatCase kFormats[] = {
      {"offered exactly", {kPixelFormat_BGRA_8u, kPixelFormat_BGRA_32f}, kPixelFormat_BGRA_32f, kDraft,
       kPixelFormat_BGRA_32f},
      {"any takes the first offered", {kPixelFormat_BGRA_32f, kPixelFormat_BGRA_8u}, nuvmediatypes::kPixelFormat_Any,
       kDraft, kPixelFormat_BGRA_32f},
      {"same code with other properties", {kPixelFormat_BGRA_8u}, {kPixelFormat_BGRA_8u.fourcc, 7}, kHigh,
       kPixelFormat_BGRA_8u},
      {"not offered at high quality takes the deepest", {kPixelFormat_BGRA_8u, kPixelFormat_BGRA_32f},
       kPixelFormat_ARGB_8u, kHigh, kPixelFormat_BGRA_32f},
      {"not offered at draft quality takes the shallowest", {kPixelFormat_BGRA_32f, kPixelFormat_BGRA_8u},
       kPixelFormat_ARGB_8u, kDraft, kPixelFormat_BGRA_8u},
      {"nothing offered keeps the request", {}, kPixelFormat_ARGB_8u, kHigh, kPixelFormat_ARGB_8u},
  };
  for (const FormatCase& c : kFormats) {
    SCOPED_TRACE(c.name);
    FakeLinkDescription description;
    // Only the offered formats are replaced; the rest of the description keeps the fake's
    // defaults.
    description.nativePixelFormats = c.offered;
    Zyl::InterfaceRef<VeyraSource> source;
    ASSERT_EQ(VeyraSource::CreateSource(source, FakeLinkSource::Make(description), 0), Zyl::kResult_Success);
    Hulm::RenderParameters record;
    record.pixelFormat = c.requested;
    record.right = 960;
    record.bottom = 540;
    // The quality is set in every row, though it affects the choice only when neither the format
    // nor its code is offered.
    record.renderQuality = c.quality;
    static_cast<Hulm::IVideoSource*>(source.Get())->AdjustRenderParameters(nuvmediatypes::kTime_Zero, &record);
    EXPECT_EQ(record.pixelFormat, c.chosen);
  }
}

TEST(SourceAdjustPixelFormatTest, TheLinkSourceIsAskedAgainOnEveryCall) {
  // The test keeps its own pointer to the link, so that the update below reaches the same object
  // the source was created with.
  auto link = FakeLinkSource::Make();
  Zyl::InterfaceRef<VeyraSource> source;
  ASSERT_EQ(VeyraSource::CreateSource(source, link, 0), Zyl::kResult_Success);
  Hulm::RenderParameters first;
  first.right = 960;
  first.bottom = 540;
  // The copy is made before the first call, since that call rewrites its record and a later copy
  // would carry the result instead of the request.
  Hulm::RenderParameters second = first;
  static_cast<Hulm::IVideoSource*>(source.Get())->AdjustRenderParameters(nuvmediatypes::kTime_Zero, &first);
  EXPECT_EQ(first.Width(), 960);
  // The native frame shrinks while the source stays the same object, so a size remembered from the
  // first call would show in the second.
  link->Update([](FakeLinkDescription& d) { d.frameSize = {0, 0, 640, 360}; });
  static_cast<Hulm::IVideoSource*>(source.Get())->AdjustRenderParameters(nuvmediatypes::kTime_Zero, &second);
  // The second request still asks for 960 x 540. That is larger than the new native frame, and as
  // output is not enlarged, the result is 640 x 360.
  EXPECT_EQ(second.Width(), 640);
  EXPECT_EQ(second.Height(), 360);
}

}  // namespace
