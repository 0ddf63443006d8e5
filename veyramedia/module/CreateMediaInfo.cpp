// Slot 16 of the media module: creating the media info of a linked clip. The source
// identifier comes from the source selector (a new import) or from the clip's
// preferences blob (a project being opened). After a successful opening the blob is
// rewritten so that it always holds the opened identifier and, for compositing-project
// clips, the render options in their current written form (a stored text that cannot be
// read is kept as it was).
#include <boost/any.hpp>

#include "Ketl/ImportableFileTypeUtils.h"
#include "VeyraMedia/Exports.h"
#include "VeyraMedia/PreferencesExports.h"
#include "host/TraceLine.h"
#include "mediainfo/VeyraMediaInfo.h"
#include "module/VeyraMediaModule.h"
#include "veyra/VitrelRenderOptions.h"

namespace VeyraMedia {

namespace {

// The options text of the rewritten blob. A stored text that can be read (or none) is
// renewed in the writer's current form; one that cannot be read is kept exactly as it
// was, so that the renewal never replaces options the user set by defaults.
nuvcore::utility::UTF16String RenewedOptionsText(const Quor::BinaryData& prefs) {
  const nuvcore::utility::UTF16String stored = PrefsToApplicationSpecificRenderOptions(prefs);
  veyra::VitrelRenderOptions options;
  try {
    ApplicationSpecificRenderOptionsToVitrelRenderOptions(stored, options);
  } catch (const boost::bad_any_cast& error) {
    VEYRA_TRACE_LINE(0, "Unreadable render options in the preferences kept unchanged: ", error.what());
    return stored;
  }
  return options.AsString();
}

// The blob after opening: the identifier, and for compositing projects the options
// text (also when the old blob held none, so a new clip gets the default options).
Quor::BinaryData RewrittenPrefs(const nuvcore::utility::UTF16String& path, const Quor::BinaryData& oldPrefs,
                                const nuvcore::utility::Guid& sourceID) {
  if (!Ketl::ImportableFileTypeUtils::IsVitrelProject(path)) return SourceIDToPrefs(sourceID);
  return BuildPrefsWithApplicationSpecificRenderOptions(sourceID.AsString(), RenewedOptionsText(oldPrefs));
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
