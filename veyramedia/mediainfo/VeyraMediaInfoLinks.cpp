// The media info's link checks and refresh (forwarded to LinkIntegrity), duplication
// and the render settings. The render quality and the captions live in files of their
// own.
#include <boost/any.hpp>

#include "Ketl/ImportableFileTypeUtils.h"
#include "VeyraMedia/PreferencesExports.h"
#include "host/TraceLine.h"
#include "mediainfo/VeyraMediaInfo.h"
#include "options/RenderOptionsRenewal.h"
#include "options/ShowVitrelRenderSettingsDialog.h"
#include "veyra/VitrelRenderOptions.h"

namespace VeyraMedia {

bool VeyraMediaInfo::IsSourceLinked(const nuvcore::utility::Guid& inItemID) {
  return mIntegrity.IsSourceLinked(inItemID);
}

bool VeyraMediaInfo::DoesSourceContainLink() { return mIntegrity.DoesSourceContainLink(); }

bool VeyraMediaInfo::HasCircularDependency(const nuvcore::utility::Guid& inItemID) {
  return mIntegrity.HasCircularDependency(inItemID);
}

Zyl::ResultCode VeyraMediaInfo::RefreshFile(const nuvcore::utility::UTF16String& inPath) {
  return mIntegrity.RefreshFile(inPath);
}

Zyl::ResultCode VeyraMediaInfo::Duplicate(Zyl::InterfaceRef<Hulm::IMediaInfo>& outMediaInfo,
                                          Quor::BinaryData& ioPrefs) {
  const nuvcore::utility::UTF16String optionsText = PrefsToApplicationSpecificRenderOptions(ioPrefs);
  ioPrefs = SourceIDToPrefs(mLink.sourceID);
  Zyl::InterfaceRef<VeyraMediaInfo> duplicate;
  Zyl::ResultCode code;
  if (IsRemoteAsset()) {
    code = Create(duplicate, mLink.remoteAssetRequest);
  } else {
    code = Create(duplicate, mLink.filePath, mLink.sourceID);
    if (!optionsText.empty() && Ketl::ImportableFileTypeUtils::IsVitrelProject(mLink.filePath))
      ioPrefs = BuildPrefsWithApplicationSpecificRenderOptions(mLink.sourceID.AsString(), RenewedOptionsText(optionsText));
  }
  if (!Zyl::Failed(code)) outMediaInfo = duplicate.Query<Hulm::IMediaInfo>();
  return code;
}

Zyl::ResultCode VeyraMediaInfo::EditRenderSettings(Quor::BinaryData& ioPrefs, std::int32_t, std::int32_t,
                                                   Zyl::InterfaceRef<ZylUnknown> inContext) {
  inContext.Reset();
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
  ioPrefs = BuildPrefsWithApplicationSpecificRenderOptions(PrefsToSourceIDAsString(ioPrefs), options.AsString());
  return code;
}

}  // namespace VeyraMedia
