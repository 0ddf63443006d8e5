/*
 * Moves a composition's render options between the preferences blob, the settings dialog and a
 * duplicate's blob, and asks an editor sequence for its render quality. The file path decides
 * which case applies, so clips of the wrong kind return before anything is parsed or sent. Options
 * travel as text inside the blob, next to the source identifier, and each write rebuilds the whole
 * blob from those two.
 */
#include "mediainfo/RenderSettings.h"

#include <boost/any.hpp>

#include "Ketl/ImportableFileTypeUtils.h"
#include "VeyraMedia/PreferencesExports.h"
#include "host/TraceLine.h"
#include "linkwire/VitrelRenderOptions.h"
#include "nuvcore/serialization/Readers.h"
#include "options/RenderOptionsRenewal.h"
#include "options/ShowVitrelRenderSettingsDialog.h"
#include "requests/NamedRequest.h"
#include "requests/RequestNames.h"
#include "requests/RequestTargets.h"
#include "requests/SendNamedRequest.h"

namespace VeyraMedia {

Zyl::ResultCode RenderSettings::Edit(Quor::BinaryData& ioPrefs) {
  const nuvcore::utility::UTF16String optionsText = PrefsToApplicationSpecificRenderOptions(ioPrefs);
  if (optionsText.empty() || !Ketl::ImportableFileTypeUtils::IsVitrelProject(mLink.filePath)) return Zyl::kResult_Success;
  veyra::VitrelRenderOptions options;
  try {
    ApplicationSpecificRenderOptionsToVitrelRenderOptions(optionsText, options);
  } catch (const boost::bad_any_cast& error) {
    // Showing defaults here would let one OK replace the user's stored settings.
    VEYRA_TRACE_LINE(0, "Render settings not edited, the stored render options cannot be read: ", error.what());
    return Zyl::kResult_Failure;
  }
  const Zyl::ResultCode code = ShowVitrelRenderSettingsDialog(options);
  if (Zyl::Failed(code)) return code;
  // The identifier is read from the old blob before the assignment replaces it, so the new options
  // stay tied to the same item.
  ioPrefs = BuildPrefsWithApplicationSpecificRenderOptions(PrefsToSourceIDAsString(ioPrefs), options.AsString());
  return code;
}

void RenderSettings::RenewForDuplicate(const nuvcore::utility::UTF16String& optionsText, Quor::BinaryData& ioPrefs) {
  if (mLink.IsRemoteAsset() || optionsText.empty() || !Ketl::ImportableFileTypeUtils::IsVitrelProject(mLink.filePath))
    return;
  // Unlike Edit, this takes the identifier from the clip's address, so whatever ioPrefs held
  // before is not consulted.
  ioPrefs = BuildPrefsWithApplicationSpecificRenderOptions(mLink.sourceID.AsString(), RenewedOptionsText(optionsText));
}

bool RenderSettings::MaximumRenderQuality() {
  // True also after an error answer or a "value" that is not a flag.
  bool maximumQuality = true;
  if (!IsEditorProject(nuvcore::utility::View(mLink.filePath))) return maximumQuality;
  // The reply is written into maximumQuality by reference, while the lambda's own result only
  // tells CallHealing whether the request got through. After a lost link the request is built
  // again for the new source; with no link source at all the preset true stands.
  mLink.CallHealing(&MediaInfoLink::linkSource, [&](const boost::shared_ptr<veyra::Source>& source) {
    return SendAndWait(*source, NamedRequest(RequestNames::kGetMaximumRenderQuality, *source),
                       [](const nuvcore::serialization::Variant* value) {
                         return value != nullptr && nuvcore::serialization::GetBool(*value);
                       },
                       maximumQuality);
  });
  return maximumQuality;
}

}  // namespace VeyraMedia
