// The render settings of a linked clip on their own, over a MediaInfoLink: which clips a
// duplicate carries renewed render options for, and which clips ask the editor whether
// they want maximum render quality, with what its reply means.
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/make_shared.hpp>

#include "ScriptedRequestSource.h"
#include "VeyraMedia/PreferencesExports.h"
#include "linkwire/VitrelRenderOptions.h"
#include "mediainfo/MediaInfoLink.h"
#include "mediainfo/RenderSettings.h"
#include "requests/RequestNames.h"

namespace {

using nuvcore::utility::UTF16String;
using requeststest::ScriptedAnswer;
using requeststest::ScriptedRequestSource;
using VeyraMedia::MediaInfoLink;
using VeyraMedia::RenderSettings;

const nuvcore::utility::Guid kItem{0x6f1c0c1e, 0x3a34, 0x4c8e, {0x9a, 0x55, 0x0d, 0x7c, 0x2b, 0x1e, 0x4f, 0x10}};
const std::u8string kQuality(VeyraMedia::RequestNames::kGetMaximumRenderQuality);

// Compares two blobs byte for byte. The sizes are compared first, so std::equal reads exactly
// a.GetSize() bytes of b and does not run past its end when b is shorter.
bool SameBytes(const Quor::BinaryData& a, const Quor::BinaryData& b) {
  return a.GetSize() == b.GetSize() && std::equal(a.GetData(), a.GetData() + a.GetSize(), b.GetData());
}

TEST(RenderSettingsTest, ADuplicateCarriesRenewedOptionsOnlyForACompositionOpenedFromItsFile) {
  veyra::VitrelRenderOptions options;
  // Sets a value by hand, so the comparison at the end shows that these very options travelled
  // through the blob.
  options.SetFlatArtisanOptions({1, 2, 3});
  const UTF16String optionsText = options.AsString();
  struct Case {
    const char* name;
    UTF16String path;
    bool remoteAsset;
    UTF16String text;
    bool renewed;
  };
  // The first row expects a renewal. The others withhold it for an empty text, for another
  // application's extension and for a remote asset. The last two still pass a full options text,
  // so the text alone is not enough.
  const Case cases[] = {
      {"a composition with options", u"/p/comp.vtp", false, optionsText, true},
      {"a composition without options", u"/p/comp.vtpx", false, u"", false},
      {"a clip of another application", u"/p/edit.splx", false, optionsText, false},
      {"a remote asset", u"/p/comp.vtp", true, optionsText, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MediaInfoLink link;
    link.filePath = c.path;
    link.sourceID = kItem;
    // Giving the request this version is what makes IsRemoteAsset answer true. The assertion below
    // checks that before the case relies on it.
    if (c.remoteAsset) link.remoteAssetRequest.version = veyra::UbiqaAssetRequestInfo::kVersion;
    ASSERT_EQ(link.IsRemoteAsset(), c.remoteAsset);
    const Quor::BinaryData before = VeyraMedia::SourceIDToPrefs(kItem);
    Quor::BinaryData prefs = before;
    RenderSettings(link).RenewForDuplicate(c.text, prefs);
    if (!c.renewed) {
      // A clip that gets no renewal must keep its blob byte for byte, with just the identifier in
      // it. There are no options to read back, so the loop moves on.
      EXPECT_TRUE(SameBytes(prefs, before));
      continue;
    }
    EXPECT_EQ(VeyraMedia::PrefsToSourceID(prefs), kItem);
    veyra::VitrelRenderOptions carried;
    VeyraMedia::ApplicationSpecificRenderOptionsToVitrelRenderOptions(
        VeyraMedia::PrefsToApplicationSpecificRenderOptions(prefs), carried);
    EXPECT_EQ(carried, options);
  }
}

TEST(RenderSettingsTest, OnlyAnEditorSequenceIsAskedForItsRenderQuality) {
  struct Case {
    const char* name;
    UTF16String path;
    ScriptedAnswer answer;
    bool maximum;
    int sent;
  };
  // Only a readable "false" lowers the answer: an unreadable reply and an error both leave it at
  // true. The composition is scripted with "false" too, so its true together with 0 sent requests
  // shows that the answer was not fetched.
  const Case cases[] = {
      {"an editor sequence that wants it", u"/p/edit.splx", ScriptedAnswer::Value("true"), true, 1},
      {"an editor sequence that does not", u"/p/edit.splx", ScriptedAnswer::Value("false"), false, 1},
      {"a reply that is no flag", u"/p/edit.splx", ScriptedAnswer::Value("\"no\""), true, 1},
      {"an error answer", u"/p/edit.splx", ScriptedAnswer::Error(), true, 1},
      {"a composition", u"/p/comp.vtp", ScriptedAnswer::Value("false"), true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto source = boost::make_shared<ScriptedRequestSource>();
    source->Script(kQuality, c.answer);
    MediaInfoLink link;
    link.filePath = c.path;
    link.linkSource = source;
    EXPECT_EQ(RenderSettings(link).MaximumRenderQuality(), c.maximum);
    EXPECT_EQ(source->Sent(kQuality), c.sent);
  }
}

}  // namespace
