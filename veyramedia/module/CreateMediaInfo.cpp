// Slot 16 of the media module: creating the media info of a linked clip. The source
// identifier comes from the source selector (a new import) or from the clip's
// preferences blob (a project being opened). After a successful opening the blob is
// rewritten so that it always holds the opened identifier and, for compositing-project
// clips, the render options in their current written form (a stored text that cannot be
// read is kept as it was).
#include "Ketl/ImportableFileTypeUtils.h"
#include "VeyraMedia/Exports.h"
#include "VeyraMedia/PreferencesExports.h"
#include "mediainfo/VeyraMediaInfo.h"
#include "module/VeyraMediaModule.h"
#include "options/RenderOptionsRenewal.h"

namespace VeyraMedia {

namespace {

// The blob after opening: the identifier, and for compositing projects the options
// text (also when the old blob held none, so a new clip gets the default options).
Quor::BinaryData RewrittenPrefs(const nuvcore::utility::UTF16String& path, const Quor::BinaryData& oldPrefs,
                                const nuvcore::utility::Guid& sourceID) {
  if (!Ketl::ImportableFileTypeUtils::IsVitrelProject(path)) return SourceIDToPrefs(sourceID);
  return BuildPrefsWithApplicationSpecificRenderOptions(sourceID.AsString(),
                                                        RenewedOptionsText(PrefsToApplicationSpecificRenderOptions(oldPrefs)));
}

}  // namespace

Zyl::ResultCode VeyraMediaModule::CreateMediaInfo(Zyl::InterfaceRef<Hulm::IMediaInfo>& outMediaInfo,
                                                  nuvcore::utility::UTF16String& ioPath, std::int32_t,
                                                  Quor::BinaryData& ioPrefs, std::int32_t, std::int32_t, std::int32_t,
                                                  std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                                  bool inHasPrefs, bool) {
  if (ioPath.empty()) return Zyl::kResult_FileNotFound;
  if (!inHasPrefs) {
    nuvcore::utility::Guid sourceID;
    const Zyl::ResultCode selected = SelectSource(ioPath, sourceID);
    if (Zyl::Failed(selected)) return selected;
    ioPrefs = SourceIDToPrefs(sourceID);
  }
  if (!ioPrefs.HasData()) return Zyl::kResult_Failure;

  Zyl::InterfaceRef<VeyraMediaInfo> info;
  const Zyl::ResultCode code = VeyraMediaInfo::Create(info, ioPath, PrefsToSourceID(ioPrefs));
  if (Zyl::Failed(code)) return code;

  ioPrefs = RewrittenPrefs(ioPath, ioPrefs, info->GetSourceID());
  outMediaInfo = info.Query<Hulm::IMediaInfo>();
  return code;
}

}  // namespace VeyraMedia
