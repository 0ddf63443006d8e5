// Media types: pixel format choice, channel layouts, the render parameters record, time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <sstream>

#include "CarriedRates.h"
#include "Hulm/RenderParameters.h"
#include "nuvmediatypes/AudioTypes.h"
#include "nuvmediatypes/Time.h"
#include "nuvmediatypes/VideoTypes.h"

namespace nmt = nuvmediatypes;

namespace {

const nmt::PixelFormat kBGRA8 = nmt::kPixelFormat_BGRA_8u;
const nmt::PixelFormat kBGRA32f = nmt::kPixelFormat_BGRA_32f;
const nmt::PixelFormat kARGB8 = nmt::kPixelFormat_ARGB_8u;
// Shares its code with kBGRA8 but not its properties, to reach the match by code alone.
const nmt::PixelFormat kBGRA8Other{kBGRA8.fourcc, 0x1234};
const nmt::PixelFormat kUnknown{nmt::MakeFourCC('Y', 'U', 'V', '2'), 0};
const nmt::PixelFormat kAny = nmt::kPixelFormat_Any;
const nmt::PixelFormat kInvalid = nmt::kPixelFormat_Invalid;

struct SelectCase {
  const char* name;
  nmt::PixelFormatVector requested;
  nmt::PixelFormatVector offered;
  nmt::RenderQuality quality;
  bool exactOnly;
  nmt::PixelFormat expected;
};

// Requests are tried in order and the list ends at kInvalid, so in "first request wins" kBGRA32f
// is chosen although it is offered second. When nothing matches, High and Max take the deepest
// offer and the lower qualities tested take the shallowest; in the draft case kARGB8 and kBGRA8
// are equally deep, and the one offered first wins. With exactOnly the answer is then kInvalid
// instead. With no offers, the first request comes back unchanged.
const SelectCase kSelectCases[] = {
    {"exact match", {kBGRA8, kInvalid}, {kBGRA32f, kBGRA8}, nmt::kRenderQuality_High, false, kBGRA8},
    {"first request wins", {kBGRA32f, kBGRA8}, {kBGRA8, kBGRA32f}, nmt::kRenderQuality_Low, false, kBGRA32f},
    {"same code, other properties", {kBGRA8Other}, {kBGRA32f, kBGRA8}, nmt::kRenderQuality_Low, false, kBGRA8},
    {"any takes first offered", {kAny, kInvalid}, {kARGB8, kBGRA8}, nmt::kRenderQuality_Low, false, kARGB8},
    {"invalid ends the request list", {kInvalid, kBGRA8}, {kBGRA32f, kBGRA8}, nmt::kRenderQuality_High, false,
     kBGRA32f},
    {"no match, high quality takes deepest", {kUnknown}, {kBGRA8, kBGRA32f}, nmt::kRenderQuality_High, false,
     kBGRA32f},
    {"no match, max quality takes deepest", {kUnknown}, {kBGRA8, kBGRA32f}, nmt::kRenderQuality_Max, false,
     kBGRA32f},
    {"no match, draft takes shallowest", {kUnknown}, {kBGRA32f, kARGB8, kBGRA8}, nmt::kRenderQuality_Draft, false,
     kARGB8},
    {"no match, medium takes shallowest", {kUnknown}, {kBGRA32f, kBGRA8}, nmt::kRenderQuality_Medium, false, kBGRA8},
    {"no match, only unknown offered", {kBGRA8}, {kUnknown}, nmt::kRenderQuality_High, false, kUnknown},
    {"no match, exact only", {kUnknown}, {kBGRA8, kBGRA32f}, nmt::kRenderQuality_High, true, kInvalid},
    {"exact only still matches", {kBGRA32f}, {kBGRA8, kBGRA32f}, nmt::kRenderQuality_Low, true, kBGRA32f},
    {"nothing offered keeps the request", {kBGRA32f, kInvalid}, {}, nmt::kRenderQuality_High, false, kBGRA32f},
    {"nothing offered, nothing requested", {kInvalid}, {}, nmt::kRenderQuality_High, false, kInvalid},
    {"nothing requested falls back", {}, {kBGRA8, kBGRA32f}, nmt::kRenderQuality_Low, false, kBGRA8},
};

TEST(SelectNearestPixelFormat, FollowsTheDocumentedRule) {
  for (const SelectCase& c : kSelectCases) {
    SCOPED_TRACE(c.name);
    const nmt::PixelFormat chosen = nmt::SelectNearestPixelFormat(c.requested, c.offered, c.quality, c.exactOnly);
    EXPECT_EQ(chosen.fourcc, c.expected.fourcc);
    // In the case of the same code with other properties, the answer must carry the offered
    // format's properties, not the requested 0x1234.
    EXPECT_EQ(chosen.properties, c.expected.properties);
  }
}

TEST(ChannelLayout, Legacy51IsLeftRightCentreLfeSurrounds) {
  const nmt::AudioChannelLayout layout = nmt::CreateLegacy51ChannelLayout();
  ASSERT_EQ(layout.size(), 6u);
  for (std::uint32_t i = 0; i < 6; ++i) EXPECT_EQ(layout[i].label, 100 + i);
  EXPECT_EQ(nmt::MakeChannelLayout({100, 101}), (nmt::AudioChannelLayout{{100}, {101}}));
}

// Compares the record's raw memory, so moving, resizing or reordering a field fails here even if
// the code using it still compiles. The expected bytes assume a little-endian host.
TEST(RenderParameters, FieldsLieAtTheirOffsetsLeastSignificantByteFirst) {
  Hulm::RenderParameters p;
  p.pixelFormat = {0x11223344, 0x55667788};
  p.left = 1;
  p.top = 2;
  p.right = 0x01020304;
  p.bottom = -1;
  p.pixelAspectRatio = {10, 11};
  p.fieldType = nmt::kFieldType_LowerFirst;
  p.renderQuality = nmt::kRenderQuality_Max;
  std::uint8_t bytes[40];
  std::memcpy(bytes, &p, sizeof bytes);
  const std::uint8_t expected[40] = {0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55,  // pixel format
                                     1,    0,    0,    0,    2,    0,    0,    0,     // left, top
                                     4,    3,    2,    1,    0xff, 0xff, 0xff, 0xff,  // right, bottom
                                     10,   0,    0,    0,    11,   0,    0,    0,     // aspect ratio
                                     2,    0,    0,    0,    4,    0,    0,    0};    // field type, quality
  EXPECT_EQ(std::memcmp(bytes, expected, sizeof bytes), 0);
  EXPECT_EQ(p.Width(), 0x01020303);
  // -1 - 2: an inverted rectangle gives a negative height and is not clamped to 0.
  EXPECT_EQ(p.Height(), -3);
}

// Bytes can stand in for a comparison of fields only if the record has no stray padding and its
// defaults are set; the fields not assigned here have to match too.
TEST(RenderParameters, EqualFieldsGiveEqualBytes) {
  Hulm::RenderParameters a;
  Hulm::RenderParameters b;
  a.right = b.right = 1920;
  a.bottom = b.bottom = 1080;
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
  b.renderQuality = nmt::kRenderQuality_Low;
  EXPECT_NE(std::memcmp(&a, &b, sizeof a), 0);
}

TEST(PixelAspectRatio, ComparesAsFractions) {
  EXPECT_EQ((nmt::PixelAspectRatio{2, 4}), (nmt::PixelAspectRatio{1, 2}));
  // Comparing by cross products alone would give 0 == 0 here and make 0/0 equal to every ratio, so
  // that value needs a case of its own.
  EXPECT_FALSE((nmt::PixelAspectRatio{1, 1}) == nmt::kPixelAspectRatio_Any);
  EXPECT_EQ(nmt::kPixelAspectRatio_Any, (nmt::PixelAspectRatio{0, 0}));
  EXPECT_DOUBLE_EQ((nmt::PixelAspectRatio{4, 3}).ToDouble(), 4.0 / 3.0);
  // 0/0 must give 0, not the NaN of a plain division.
  EXPECT_DOUBLE_EQ(nmt::kPixelAspectRatio_Any.ToDouble(), 0.0);
}

TEST(TickTime, ConvertsRoundsAndPrints) {
  const nmt::FrameRate ntsc = nmt::FrameRate::FromRate(nmt::RatioTime(30000, 1001));
  // A second has 705,600,000 ticks, and 705,600,000 * 1001 / 30000 is exactly 23,543,520.
  EXPECT_EQ(ntsc.Get(), 23543520);
  EXPECT_EQ(nmt::RatioTimeToTime(nmt::RatioTime(1001, 30000)), nmt::TickTime(23543520));
  EXPECT_EQ(nmt::TimeToRatioTime(nmt::TickTime(352800000)), nmt::RatioTime(1, 2));
  // Cutting toward zero would put this tick in frame 0, together with the ticks after it.
  EXPECT_EQ(nmt::TickTime(-1).ToFrame64(ntsc), -1);  // floors
  EXPECT_EQ(nmt::TickTime(23543519).ToFrame64(ntsc), 0);
  EXPECT_EQ((nmt::TickTime(5) + nmt::kTime_OneTick).Get(), 6);
  std::ostringstream out;
  out << nmt::TickTime(42);
  EXPECT_EQ(out.str(), "42t");
}

// The rate as a user writes it, read as the render server reads it: an integer, a
// fraction text or a decimal kept to six decimals.
nmt::RatioTime WrittenRate(std::string text) {
  // Drops the quotes around a fraction text. The text must not be empty, since front() needs a
  // character.
  if (text.front() == '"') text = text.substr(1, text.size() - 2);
  if (const auto slash = text.find('/'); slash != std::string::npos)
    return nmt::RatioTime(std::stoll(text.substr(0, slash)), std::stoll(text.substr(slash + 1)));
  // Rounds rather than cuts, because a decimal such as 23.976 has no exact double and its product
  // could fall just short of 23,976,000.
  return nmt::RatioTime(std::llround(std::stod(text) * 1e6), 1'000'000);
}

class CarriedRateTest : public ::testing::TestWithParam<carriedrates::RateCase> {};

TEST_P(CarriedRateTest, FramesAreCountedAndPlacedOnTheCarriedGrid) {
  const carriedrates::RateCase& c = GetParam();
  const nmt::FrameRate rate = nmt::FrameRate::FromRate(WrittenRate(c.rate));
  // Stops the test here, since every later check builds on this tick count.
  ASSERT_EQ(rate.Get(), c.ticksPerFrame);
  const nmt::TickTime duration = nmt::RatioTimeToTime(nmt::RatioTime(std::stoll(c.duration)));
  EXPECT_EQ(nmt::FrameCount(duration, rate), c.frames);
  for (const std::int64_t frame : carriedrates::FramesToCheck(c.frames)) {
    SCOPED_TRACE(frame);
    // A frame's start must be the first tick that counts as that frame: the start itself maps back
    // to it and the tick before to the previous one. For frame 0 that is frame -1, which relies on
    // the flooring.
    const nmt::TickTime start = nmt::FrameToTime(frame, rate);
    EXPECT_LT(start, duration);
    EXPECT_EQ(start.ToFrame64(rate), frame);
    EXPECT_EQ((start - nmt::kTime_OneTick).ToFrame64(rate), frame - 1);
  }
}

INSTANTIATE_TEST_SUITE_P(AllowedRange, CarriedRateTest, ::testing::ValuesIn(carriedrates::kRateCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The edges of the count: where the allowance of min(N, ticks per frame) / 2 ticks
// stops a frame, and clips too short or rates not valid.
TEST(FrameCount, AFrameStartingWithinTheRoundingOfTheEndIsNotTheClips) {
  const nmt::FrameRate thirteen = nmt::FrameRate::FromRate(13);  // 54,276,923 ticks
  const nmt::FrameRate film = nmt::FrameRate::FromRate(24);      // 29,400,000 ticks, exact
  // The allowance absorbs the rounding of a frame to whole ticks, at most half a tick for each
  // frame. At 13 frames a second, frame 104 starts at 5,644,799,992 ticks, 8 before the end of an
  // 8 second clip; 8 is within 104 / 2 = 52, so the clip has 104 frames and not 105. At 24 the
  // allowance for frame 240 is 120 ticks, which is why 1 tick adds no frame and 121 do. Frame 0
  // has an allowance of 0, so a single tick already makes one frame.
  const struct {
    const char* name;
    std::int64_t duration;
    nmt::FrameRate rate;
    std::int64_t frames;
  } cases[] = {
      {"frame 104 starts 52 ticks before the end: not a frame", 104 * 54276923LL + 52, thirteen, 104},
      {"frame 104 starts 53 ticks before the end: a frame", 104 * 54276923LL + 53, thirteen, 105},
      {"one tick", 1, thirteen, 1},
      {"exact rate, whole frames", 240 * 29400000LL, film, 240},
      {"exact rate, one tick into frame 240", 240 * 29400000LL + 1, film, 240},
      {"exact rate, 121 ticks into frame 240", 240 * 29400000LL + 121, film, 241},
      // Past 29,400,000 frames the allowance is half a frame.
      {"long, frame half inside", 30'000'000LL * 29400000 + 14700000, film, 30'000'000},
      {"long, frame more than half inside", 30'000'000LL * 29400000 + 14700001, film, 30'000'001},
      {"zero duration", 0, film, 0},
      {"negative duration", -5, film, 0},
      {"invalid rate", 1000, nmt::FrameRate(), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A duration of zero or less, or a default-constructed rate, must give 0 rather than a
    // negative count or a division by zero.
    EXPECT_EQ(nmt::FrameCount(nmt::TickTime(c.duration), c.rate), c.frames);
  }
}

}  // namespace
