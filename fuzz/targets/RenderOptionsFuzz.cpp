// The render options readers on any UTF-16 text: the plug-in's
// (VeyraMedia/PreferencesExports.h) raises only boost::bad_any_cast and then leaves the
// options untouched, and what it reads, written with AsString and read again, is equal;
// the one the link and the render server share (linkwire/VitrelRenderOptions.h) never
// raises, and what it reads the plug-in's reader reads the same.
#include <boost/make_shared.hpp>
#include <optional>

#include "FuzzTarget.h"
#include "VeyraMedia/PreferencesExports.h"

namespace {

// Sets recognisable values, among them a quality of 77, so that a reader which changes some
// options before it refuses a text is noticed.
veyra::VitrelRenderOptions Marked() {
  veyra::VitrelRenderOptions options;
  options.renderGuideLayers = true;
  options.artisanQuality = 77;
  options.SetFlatArtisanOptions({1, 2, 3});
  const auto values = boost::make_shared<veyra::CapsuleParamValues>();
  values->Add(nuvcore::utility::ImmutableString(u"fuzz"), {veyra::CapsuleParamValue::kTypeFloat, 2.5f});
  options.SetCapsuleParamValues(values);
  return options;
}

}  // namespace

VEYRA_FUZZ_TARGET(RenderOptions) {
  using veyra::fuzz::Expect;
  nuvcore::utility::UTF16String text;
  for (std::size_t i = 0; i + 1 < input.size(); i += 2) text.push_back(static_cast<char16_t>(input[i] | (input[i + 1] << 8)));

  const veyra::VitrelRenderOptions marked = Marked();
  veyra::VitrelRenderOptions options = marked;
  const bool refused = veyra::fuzz::Refused<boost::bad_any_cast>(
      "ApplicationSpecificRenderOptionsToVitrelRenderOptions", [&] { VeyraMedia::ApplicationSpecificRenderOptionsToVitrelRenderOptions(text, options); });
  std::optional<veyra::VitrelRenderOptions> shared;
  veyra::fuzz::Refused("VitrelRenderOptions::FromString", [&] {
    shared = veyra::VitrelRenderOptions::FromString(nuvcore::utility::ToStdString(nuvcore::utility::View(nuvcore::utility::UTF16to8(text))));
  });
  Expect(!shared || (!refused && *shared == options), "the link's reader reads what the plug-in's reads differently");
  if (refused || text.empty()) {
    Expect(options == marked, "options changed by a text that was refused or empty");
    return;
  }
  const auto written = options.AsString();
  veyra::VitrelRenderOptions again = marked;
  const bool refusedAgain = veyra::fuzz::Refused<boost::bad_any_cast>(
      "reading AsString's text", [&] { VeyraMedia::ApplicationSpecificRenderOptionsToVitrelRenderOptions(written, again); });
  Expect(!refusedAgain, "AsString wrote a text the reader refuses");
  Expect(again == options, "options written with AsString read back different");
}
