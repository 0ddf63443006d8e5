// Slot 16 of the media module: creating the media info of a linked clip. The source
// identifier comes from the source selector (a new import) or from the clip's
// preferences blob (a project being opened). After a successful opening the blob is
// rewritten so that it always holds the opened identifier and, for compositing-project
// clips, the render options in their current written form.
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

// The render options of an old blob as the compositing application reads them. A text
// that cannot be read gives default options, so that a damaged blob does not keep an
// otherwise sound clip from opening.
veyra::VitrelRenderOptions ReadRenderOptions(const Quor::BinaryData& prefs) {
  veyra::VitrelRenderOptions options;
  try {
    ApplicationSpecificRenderOptionsToVitrelRenderOptions(PrefsToApplicationSpecificRenderOptions(prefs), options);
  } catch (const boost::bad_any_cast&) {
    VEYRA_TRACE_LINE(0, "Unreadable render options in the preferences; using defaults: ", "bad cast");
  }
  return options;
}

// The blob after opening: the identifier, and for compositing projects the options
// text (also when the old blob held none, so a new clip gets the default options).
Quor::BinaryData RewrittenPrefs(const nuvcore::utility::UTF16String& path, const Quor::BinaryData& oldPrefs,
                                const nuvcore::utility::Guid& sourceID) {
  if (!Ketl::ImportableFileTypeUtils::IsVitrelProject(path)) return SourceIDToPrefs(sourceID);
  return BuildPrefsWithApplicationSpecificRenderOptions(sourceID.AsString(), ReadRenderOptions(oldPrefs).AsString());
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
