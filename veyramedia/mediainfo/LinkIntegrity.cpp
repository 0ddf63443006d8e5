#include "mediainfo/LinkIntegrity.h"

#include "Hulm/MediaInfoChangedMessage.h"
#include "Hulm/MediaInfoDeletedMessage.h"
#include "Tov/ApplicationType.h"
#include "Zyl/PathUtils.h"
#include "link/BlockingCall.h"
#include "link/OwnerBound.h"
#include "nuvcore/filesupport/File.h"
#include "source/VeyraSource.h"

namespace VeyraMedia {
namespace {

// Only the compositing application and the editor ask whether clips link each other.
bool HostChecksLinks() {
  const std::int32_t kind = Tov::GetApplicationType();
  return kind == Tov::kApplicationTypeVitrel || kind == Tov::kApplicationTypeSplica;
}

}  // namespace

bool LinkIntegrity::IsSourceLinked(const nuvcore::utility::Guid& itemID) {
  if (!HostChecksLinks()) return false;
  bool linked = false;
  mLink.CallHealing(&MediaInfoLink::linkProject, [&](const boost::shared_ptr<veyra::Project>& project) {
    return Zyl::Succeeded(CallForValue([&](auto holder) { project->IsSourceLinked(holder, itemID); }, linked));
  });
  return linked;
}

bool LinkIntegrity::DoesSourceContainLink() {
  if (!HostChecksLinks()) return false;
  bool containsLink = false;
  mLink.CallHealing(&MediaInfoLink::linkSource, [&](const boost::shared_ptr<veyra::Source>& source) {
    return Zyl::Succeeded(CallForValue([&](auto holder) { source->DoesSourceContainLink(holder); }, containsLink));
  });
  return containsLink;
}

bool LinkIntegrity::HasCircularDependency(const nuvcore::utility::Guid& itemID) {
  return IsSourceLinked(itemID) || DoesSourceContainLink();
}

void LinkIntegrity::Post(const Zyl::Message& message, bool flag) {
  Zyl::StationUtils::PostMessageToUIThread(mStation.GetStationID(), message, flag);
}

Zyl::ResultCode LinkIntegrity::RefreshFile(const nuvcore::utility::UTF16String& path) {
  // A remote asset's path is no file: nothing on disk tells of a change, and a missing
  // file would report every refresh as a deletion.
  if (mLink.IsRemoteAsset()) return Zyl::kResult_Success;
  const boost::shared_ptr<veyra::Project> project = mLink.Copy(&MediaInfoLink::linkProject);
  const boost::shared_ptr<veyra::FileServer> fileServer = mLink.Copy(&MediaInfoLink::fileServer);
  // A clip opened through a file server (Final Cut Pro XML, Rastel) has no link
  // project; its file server opens the file again instead.
  if (path.empty() || !Zyl::PathUtils::ExistsOnDisk(path) || (!project && !fileServer) || !mLink.sourceObject) {
    Post(Hulm::MediaInfoDeletedMessage(), true);
    return Zyl::kResult_Success;
  }
  if (path != mLink.filePath) return Zyl::kResult_Success;
  // A lost link cannot tell: the clip is opened again instead (a step of its own, which
  // tells the host of a change or a deletion as a refresh would).
  if (HealIfLost()) return Zyl::kResult_Success;
  // The answer holds the media info weakly: while it holds, this object, a member of
  // the media info, lives too.
  const auto owner = [weak = mReferences.GetWeakReference()] { return weak.Resolve(); };
  if (project) {
    project->GetSource(BindToOwner(owner,
                                   [this](ZylUnknown&, veyra::ConnectionStatus status,
                                          boost::shared_ptr<veyra::Source> source) {
                                     OnRefreshedSource(status, std::move(source));
                                   }),
                       mLink.sourceID);
    return Zyl::kResult_Success;
  }
  // The file's first source is the item, as when the clip was opened.
  fileServer->OpenFile(BindToOwner(owner,
                                   [this](ZylUnknown&, veyra::ConnectionStatus status,
                                          boost::shared_ptr<veyra::Source> source, const nuvcore::utility::UTF16String&,
                                          std::int32_t, const nuvcore::utility::UTF16String&) {
                                     OnRefreshedSource(status, std::move(source));
                                   }),
                       nuvcore::filesupport::File(mLink.filePath));
  return Zyl::kResult_Success;
}

bool LinkIntegrity::HealIfLost() {
  const boost::shared_ptr<veyra::Source> linkSource = mLink.Copy(&MediaInfoLink::linkSource);
  if (!mLink.healer || !linkSource || !linkSource->IsLinkLost()) return false;
  mLink.healer->HealThen(linkSource, [](const LinkHealer::Outcome&) {});
  return true;
}

void LinkIntegrity::OnRefreshedSource(veyra::ConnectionStatus status, boost::shared_ptr<veyra::Source> source) {
  if (status == veyra::kConnectionStatus_ServerLost && HealIfLost()) return;
  if (status != veyra::kConnectionStatus_Success || !source) {
    Post(Hulm::MediaInfoDeletedMessage(), true);
    return;
  }
  const Zyl::InterfaceRef<VeyraSource> sourceObject = mLink.SourceObjectOrThrow();
  // The comparison and the swap are one step under the info lock, so that two refreshes
  // whose answers cross tell the host of one change once, not twice.
  boost::shared_ptr<veyra::Source> previous;
  {
    const nuvcore::threads::ScopedLock lock(mLink.lock);
    if (sourceObject->GetContentState() == source->GetContentState()) return;
    previous = std::exchange(mLink.linkSource, source);
    sourceObject->ReplaceLinkSource(source);
  }
  Post(Hulm::MediaInfoChangedMessage(), false);
}

}  // namespace VeyraMedia
