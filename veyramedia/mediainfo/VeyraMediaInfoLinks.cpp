// The media info's link checks and refresh (LinkIntegrity), duplication, and the
// render settings and quality (RenderSettings).
#include "VeyraMedia/PreferencesExports.h"
#include "mediainfo/VeyraMediaInfo.h"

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

// Makes a second media info for the same clip. ioPrefs is both input, as the source of the options
// text, and output, as the rewritten blob.
Zyl::ResultCode VeyraMediaInfo::Duplicate(Zyl::InterfaceRef<Hulm::IMediaInfo>& outMediaInfo,
                                          Quor::BinaryData& ioPrefs) {
  // Has to run before the next line, which replaces the blob with one made from the source
  // identifier alone.
  const nuvcore::utility::UTF16String optionsText = PrefsToApplicationSpecificRenderOptions(ioPrefs);
  ioPrefs = SourceIDToPrefs(mLink.sourceID);
  Zyl::InterfaceRef<VeyraMediaInfo> duplicate;
  // A remote asset is opened from its stored request, any other clip from its path and source
  // identifier.
  const Zyl::ResultCode code = IsRemoteAsset() ? Create(duplicate, mLink.remoteAssetRequest)
                                               : Create(duplicate, mLink.filePath, mLink.sourceID);
  mRenderSettings.RenewForDuplicate(optionsText, ioPrefs);
  // After a failed Create the caller's reference keeps what it held.
  if (!Zyl::Failed(code)) outMediaInfo = duplicate.Query<Hulm::IMediaInfo>();
  return code;
}

Zyl::ResultCode VeyraMediaInfo::EditRenderSettings(Quor::BinaryData& ioPrefs, std::int32_t, std::int32_t,
                                                   Zyl::InterfaceRef<ZylUnknown> inContext) {
  // The context is not used; this drops the call's own reference before the edit starts instead of
  // at return.
  inContext.Reset();
  return mRenderSettings.Edit(ioPrefs);
}

bool VeyraMediaInfo::GetMaximumRenderQuality() { return mRenderSettings.MaximumRenderQuality(); }

}  // namespace VeyraMedia
