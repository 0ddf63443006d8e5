// The guide layers of a Vitrel composition, end to end: the render options text in a
// clip's preferences travels with its video renderer, and the render server paints the
// composition's guide layers (magenta lines, one through the centre) only when the text
// asks for them; the frame index code in pixel (0,0) stays as it was.
#include <gtest/gtest.h>

#include <string>

#include "MediaInfoLinkFixture.h"
#include "Quor/IVideoFrame.h"
#include "Quor/MediaTypes.h"
#include "VeyraMedia/PreferencesExports.h"
#include "linkwire/VitrelRenderOptions.h"
#include "mediainfo/VeyraMediaInfo.h"
#include "source/VeyraSource.h"

namespace {

using InfoTest::kFirstID;
using nuvcore::utility::UTF16String;

// The frame size has to agree with the width and height written into the project JSON below. The
// sampled coordinates are worked out from it, so changing only one of the two makes the checks
// miss the lines.
constexpr std::int32_t kWidth = 80, kHeight = 60;

// One row of the table at the end of the suite. An empty optionsText means preferences that hold
// the source identifier alone, not an options text of length zero.
struct Case {
  const char* label;
  const char* application;
  UTF16String optionsText;
  bool guides;
};

veyra::VitrelRenderOptions WithGuides() {
  veyra::VitrelRenderOptions options;
  options.renderGuideLayers = true;
  return options;
}

class GuideLayers : public InfoTest::LinkTest, public testing::WithParamInterface<Case> {};

TEST_P(GuideLayers, ArePaintedOnlyWhenACompositionsOptionsAskForThem) {
  const Case& c = GetParam();
  const std::string extension = std::string(c.application) == "Vitrel" ? ".vtp" : ".splx";
  const auto path = Write("clip" + extension,
                          InfoTest::ProjectJSON(c.application, {InfoTest::SourceJSON(kFirstID, "Comp 1",
                                                                                     ", \"frame\": {\"x\": 0, \"y\": 0, "
                                                                                     "\"width\": 80, \"height\": 60}")}));
  Zyl::InterfaceRef<VeyraMedia::VeyraMediaInfo> info;
  ASSERT_EQ(VeyraMedia::VeyraMediaInfo::Create(info, path, kFirstID), Zyl::kResult_Success);
  // The reference returned by GetSource ends with this statement, so the raw pointer is borrowed
  // and relies on info staying alive for the rest of the test.
  auto* source = static_cast<VeyraMedia::VeyraSource*>(info->GetSource(Quor::kMediaType_Video).Get());
  ASSERT_NE(source, nullptr);
  const Quor::BinaryData prefs = c.optionsText.empty()
                                     ? VeyraMedia::SourceIDToPrefs(kFirstID)
                                     : VeyraMedia::BuildPrefsWithApplicationSpecificRenderOptions(kFirstID.AsString(), c.optionsText);
  Hulm::RenderParameters record;
  record.pixelFormat = nuvmediatypes::kPixelFormat_BGRA_8u;
  record.right = kWidth;
  record.bottom = kHeight;
  record.pixelAspectRatio = nuvmediatypes::kPixelAspectRatio_Any;
  // The same record goes on to GetFrame, so the adjustment has to come first and has to succeed
  // before a frame is asked for.
  ASSERT_EQ(source->AdjustRenderParameters(nuvmediatypes::kTime_Zero, &record), Zyl::kResult_Success);
  // A small index fits in one byte, so the first byte of pixel (0,0) can be compared with it
  // directly. Frame 5 at 24 frames per second is requested at 5/24 of a second.
  const std::int64_t index = 5;
  Zyl::InterfaceRef<Quor::IVideoFrame> frame;
  ASSERT_EQ(source->GetFrame(nuvmediatypes::FrameToTime(index, nuvmediatypes::FrameRate::FromRate(24)), &record, prefs,
                             false, frame),
            Zyl::kResult_Success);
  ASSERT_TRUE(frame);
  const std::uint8_t* pixels = frame->GetPixels();
  const auto rowBytes = static_cast<std::size_t>(frame->GetRowBytes());
  // Rows are stepped by the frame's own row bytes, which may exceed 80 * 4 = 320. The point (39,
  // 40) lies at 40 * rowBytes + 156.
  const auto at = [&](std::int32_t x, std::int32_t y) { return pixels + std::size_t(y) * rowBytes + std::size_t(x) * 4; };
  // The bytes are in blue, green, red, alpha order, so magenta is full blue, no green, full red
  // and opaque.
  const auto isMagenta = [&](std::int32_t x, std::int32_t y) {
    const std::uint8_t* p = at(x, y);
    return p[0] == 255 && p[1] == 0 && p[2] == 255 && p[3] == 255;
  };
  // The centre cross and the action-safe frame (inset 5%: 4 pixels across, 3 down).
  EXPECT_EQ(isMagenta(kWidth / 2 - 1, kHeight / 2 + 10), c.guides) << "vertical centre line";
  // The point (60, 30) is 20 columns off the centre, so the vertical line cannot account for its
  // colour; only the horizontal one can.
  EXPECT_EQ(isMagenta(kWidth / 2 + 20, kHeight / 2), c.guides) << "horizontal centre line";
  EXPECT_EQ(isMagenta(4, kHeight / 2 + 10), c.guides) << "left edge of the safe frame";
  EXPECT_EQ(isMagenta(kWidth / 2 + 20, 3), c.guides) << "top edge of the safe frame";
  // This holds for every case, with guides or without, so a renderer that flooded the frame with
  // magenta would fail here.
  EXPECT_FALSE(isMagenta(1, 1)) << "outside the safe frame";
  EXPECT_EQ(at(0, 0)[0], index) << "the index code stays";
}

// Apart from the two asking rows, each row breaks one condition: version 0, an identifier
// differing only in letter case, a string where a boolean belongs, text cut short, or a sequence
// instead of a composition. The labels become test names, so they must be unique and contain only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, GuideLayers,
    testing::Values(
        Case{"Asked", "Vitrel", WithGuides().AsString(), true},
        Case{"AskedUnwrapped", "Vitrel", u"{\"applicationID\":\"Vitrel\",\"version\":1,\"renderguidelayers\":true}", true},
        Case{"NotAsked", "Vitrel", veyra::VitrelRenderOptions().AsString(), false},
        Case{"NoOptionsText", "Vitrel", u"", false},
        Case{"VersionZero", "Vitrel", u"{\"applicationID\":\"Vitrel\",\"version\":0,\"renderguidelayers\":true}", false},
        Case{"OtherApplicationID", "Vitrel", u"{\"applicationID\":\"vitrel\",\"version\":4,\"renderguidelayers\":true}",
             false},
        Case{"FlagOfAnotherKind", "Vitrel", u"{\"applicationID\":\"Vitrel\",\"version\":4,\"renderguidelayers\":\"yes\"}",
             false},
        Case{"NotJSON", "Vitrel", u"{\"applicationID\":", false},
        Case{"ASequenceHasNoGuideLayers", "Splica", WithGuides().AsString(), false}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
