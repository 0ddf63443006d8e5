// Link integrity of a linked clip: circular-dependency checks, refresh, duplication
// and the render settings. The render quality and the captions live in files of their
// own.
#include <boost/any.hpp>

#include "Hulm/MediaInfoChangedMessage.h"
#include "Hulm/MediaInfoDeletedMessage.h"
#include "Ketl/ImportableFileTypeUtils.h"
#include "Tov/ApplicationType.h"
#include "VeyraMedia/PreferencesExports.h"
#include "Zyl/PathUtils.h"
#include "host/TraceLine.h"
#include "link/BlockingCall.h"
#include "link/OwnerBound.h"
#include "mediainfo/VeyraMediaInfo.h"
#include "options/RenderOptionsRenewal.h"
#include "options/ShowVitrelRenderSettingsDialog.h"
#include "source/VeyraSource.h"
#include "veyra/VitrelRenderOptions.h"

namespace VeyraMedia {
namespace {

// Only the compositing application and the editor ask whether clips link each other.
bool HostChecksLinks() {
  const std::int32_t kind = Tov::GetApplicationType();
  return kind == Tov::kApplicationTypeVitrel || kind == Tov::kApplicationTypeSplica;
}

}  // namespace

bool VeyraMediaInfo::IsSourceLinked(const nuvcore::utility::Guid& inItemID) {
  if (!HostChecksLinks()) return false;
  const boost::shared_ptr<veyra::Project> project = CopyLinkProject();
  if (!project) return false;
  bool linked = false;
  CallForValue([&](auto holder) { project->IsSourceLinked(holder, inItemID); }, linked);
  return linked;
}

bool VeyraMediaInfo::DoesSourceContainLink() {
  if (!HostChecksLinks()) return false;
  const boost::shared_ptr<veyra::Source> source = CopyLinkSource();
  if (!source) return false;
  bool containsLink = false;
  CallForValue([&](auto holder) { source->DoesSourceContainLink(holder); }, containsLink);
  return containsLink;
}

bool VeyraMediaInfo::HasCircularDependency(const nuvcore::utility::Guid& inItemID) {
  return IsSourceLinked(inItemID) || DoesSourceContainLink();
}

void VeyraMediaInfo::PostToStation(const Zyl::Message& message, bool flag) {
  Zyl::StationUtils::PostMessageToUIThread(mStation.GetStationID(), message, flag);
}

Zyl::ResultCode VeyraMediaInfo::RefreshFile(const nuvcore::utility::UTF16String& inPath) {
  // A remote asset's path is no file: nothing on disk tells of a change, and a missing
  // file would report every refresh as a deletion.
  if (IsRemoteAsset()) return Zyl::kResult_Success;
  const boost::shared_ptr<veyra::Project> project = CopyLinkProject();
  boost::shared_ptr<veyra::FileServer> fileServer;
  {
    const nuvcore::threads::ScopedLock lock(mLink.lock);
    fileServer = mLink.fileServer;
  }
  // A clip opened through a file server (Final Cut Pro XML, Rastel) has no link
  // project; its file server opens the file again instead.
  if (inPath.empty() || !Zyl::PathUtils::ExistsOnDisk(inPath) || (!project && !fileServer) || !mLink.sourceObject) {
    PostToStation(Hulm::MediaInfoDeletedMessage(), true);
    return Zyl::kResult_Success;
  }
  if (inPath != mLink.filePath) return Zyl::kResult_Success;
  const auto owner = WeakOwner<VeyraMediaInfo>(GetWeakReference(), kVeyraMediaInfoClassID);
  if (project) {
    project->GetSource(BindToOwner(owner,
                                   [](VeyraMediaInfo& info, veyra::ConnectionStatus status,
                                      boost::shared_ptr<veyra::Source> source) {
                                     info.OnRefreshedSource(status, std::move(source));
                                   }),
                       mLink.sourceID);
    return Zyl::kResult_Success;
  }
  // The file's first source is the item, as when the clip was opened.
  fileServer->OpenFile(BindToOwner(owner,
                                   [](VeyraMediaInfo& info, veyra::ConnectionStatus status,
                                      boost::shared_ptr<veyra::Source> source, const nuvcore::utility::UTF16String&,
                                      std::int32_t, const nuvcore::utility::UTF16String&) {
                                     info.OnRefreshedSource(status, std::move(source));
                                   }),
                       nuvcore::filesupport::File(mLink.filePath));
  return Zyl::kResult_Success;
}

void VeyraMediaInfo::OnRefreshedSource(veyra::ConnectionStatus status, boost::shared_ptr<veyra::Source> source) {
  if (status != veyra::kConnectionStatus_Success || !source) {
    PostToStation(Hulm::MediaInfoDeletedMessage(), true);
    return;
  }
  const Zyl::InterfaceRef<VeyraSource> sourceObject = SourceObjectOrThrow();
  // The comparison and the swap are one step under the info lock, so that two refreshes
  // whose answers cross tell the host of one change once, not twice.
  boost::shared_ptr<veyra::Source> previous;
  {
    const nuvcore::threads::ScopedLock lock(mLink.lock);
    if (sourceObject->GetContentState() == source->GetContentState()) return;
    previous = std::exchange(mLink.linkSource, source);
    sourceObject->ReplaceLinkSource(source);
  }
  PostToStation(Hulm::MediaInfoChangedMessage(), false);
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
