#include "mediainfo/LinkRecovery.h"

#include <optional>
#include <utility>

#include "Hulm/MediaInfoChangedMessage.h"
#include "Hulm/MediaInfoDeletedMessage.h"
#include "host/TraceLine.h"
#include "link/MediaInfoOpening.h"
#include "source/VeyraSource.h"

namespace VeyraMedia {

namespace {

// Whether a failed step was answered by a server (it has no such project or item, the
// file is unreadable...), as against no server being reached at all.
bool AnsweredByAServer(veyra::ConnectionStatus status) {
  return status != veyra::kConnectionStatus_TransportFailed && status != veyra::kConnectionStatus_ServerLost &&
         status != veyra::kConnectionStatus_ClientShutDown && status != veyra::kConnectionStatus_ObjectDestroyed;
}

// The item that was imported, found again: what names it stays, whatever its content.
bool SameItem(const veyra::Source& found, const veyra::Source& lost) {
  const veyra::SourceInfo a = found.GetSourceInfo();
  const veyra::SourceInfo b = lost.GetSourceInfo();
  return found.GetID() == lost.GetID() && a.application == b.application && a.kind == b.kind &&
         found.GetParentProjectFile() == lost.GetParentProjectFile();
}

}  // namespace

// A reopening of the clip: a link of its own, filled by the opening chain, and the link
// source it replaces. Its steps hold it counted until the chain has ended.
struct LinkRecovery::Reopening {
  MediaInfoLink link;
  boost::shared_ptr<veyra::Source> lost;
  std::optional<MediaInfoOpening> opening;
};

std::shared_ptr<LinkRecovery> LinkRecovery::Create(MediaInfoLink& link, Zyl::WeakReference owner,
                                                   const Zyl::StationUtils::ManagedStation& station) {
  return std::shared_ptr<LinkRecovery>(new LinkRecovery(link, std::move(owner), station));
}

LinkRecovery::LinkRecovery(MediaInfoLink& link, Zyl::WeakReference owner, const Zyl::StationUtils::ManagedStation& station)
    : mLink(link),
      mOwner(std::move(owner)),
      mStation(station),
      mFilePath(link.filePath),
      mSourceID(link.sourceID),
      mRemoteAssetRequest(link.remoteAssetRequest),
      mLatest(link.Copy(&MediaInfoLink::linkSource)) {}

void LinkRecovery::HealThen(const boost::shared_ptr<veyra::Source>& lost, Continuation then) {
  std::optional<Outcome> known;
  bool begin = false;
  boost::shared_ptr<veyra::Source> reopened;
  {
    std::lock_guard lock(mMutex);
    if (mLatest && !mLatest->IsLinkLost()) {
      known = Outcome{mLatest, {}};
    } else if (mFailedFor && mFailedFor == mLatest && std::chrono::steady_clock::now() - mFailedAt < kRetryPause) {
      known = Outcome{{}, mFailure};
    } else {
      mWaiting.push_back(std::move(then));
      begin = !mReopening;
      reopened = mLatest ? mLatest : lost;
    }
  }
  if (known) return then(*known);
  if (begin) Begin(reopened);
}

void LinkRecovery::Begin(const boost::shared_ptr<veyra::Source>& lost) {
  try {
    auto reopening = std::make_shared<Reopening>();
    reopening->lost = lost;
    reopening->link.filePath = mFilePath;
    reopening->link.sourceID = mSourceID;
    reopening->link.remoteAssetRequest = mRemoteAssetRequest;
    // The recovery lives while its reopening runs: the end is told to it.
    reopening->opening.emplace(reopening->link, std::weak_ptr<void>(reopening),
                               [self = shared_from_this(), raw = reopening.get()] { self->OnReopened(*raw); });
    {
      std::lock_guard lock(mMutex);
      mReopening = reopening;
    }
    if (Zyl::Succeeded(reopening->opening->Reopen())) return;
  } catch (...) {
    // No memory to open the clip with: the heals that wait are answered all the same
    // (with a reason short enough to need no allocation).
    Finish(lost, Outcome{{}, "out of memory"});
    return;
  }
  Finish(lost, Outcome{{}, "the clip's file is of no kind a server opens"});
}

void LinkRecovery::OnReopened(Reopening& reopening) {
  try {
    Judge(reopening);
  } catch (...) {
    // The heals that wait are answered whatever happened on the way.
    Finish(reopening.lost, Outcome{{}, "out of memory"});
  }
}

void LinkRecovery::Judge(Reopening& reopening) {
  const boost::shared_ptr<veyra::Source> found = reopening.link.Copy(&MediaInfoLink::linkSource);
  const MediaInfoOpening& opening = *reopening.opening;
  Outcome outcome;
  bool gone = false;
  bool changed = false;
  if (!found) {
    gone = AnsweredByAServer(opening.FailureStatus());
    outcome.failure = (gone ? "the project does not hold the item any more" : "no render server could be reached") +
                      (opening.FailureReason().empty() ? std::string() : ": " + opening.FailureReason());
  } else if (!SameItem(*found, *reopening.lost)) {
    gone = true;
    outcome.failure = "the project holds another item in its place";
  } else {
    outcome.source = found;
    changed = found->GetContentState() != reopening.lost->GetContentState();
  }

  if (const Zyl::InterfaceRef<ZylUnknown> owner = mOwner.Resolve()) {
    if (outcome.source) TakeOver(reopening);
    bool tellGone = false;
    if (gone) {
      std::lock_guard lock(mMutex);
      // Held weakly: the lost link's objects go when the clip lets go of them.
      tellGone = mToldGone.lock() != reopening.lost;
      mToldGone = reopening.lost;
    }
    // Posted after the info lock is released, as a refresh posts them.
    if (changed) Zyl::StationUtils::PostMessageToUIThread(mStation.GetStationID(), Hulm::MediaInfoChangedMessage(), false);
    if (tellGone) Zyl::StationUtils::PostMessageToUIThread(mStation.GetStationID(), Hulm::MediaInfoDeletedMessage(), true);
  }
  if (outcome.source) {
    VEYRA_TRACE_LINE(0, "The link to the render server broke and the clip was opened again: ",
                     changed ? "its item changed meanwhile" : "the same item");
  } else {
    VEYRA_TRACE_LINE(0, "The link to the render server broke and the clip could not be opened again: ", outcome.failure);
    outcome.failure = "the link to the render server broke and the clip could not be opened again: " + outcome.failure;
  }
  Finish(reopening.lost, outcome);
}

void LinkRecovery::TakeOver(Reopening& reopening) {
  MediaInfoLink& healed = reopening.link;
  // Declared before the lock: the lost link's objects are let go after it is released.
  boost::shared_ptr<veyra::GenericServer> typedServer;
  boost::shared_ptr<veyra::Server> linkServer;
  boost::shared_ptr<veyra::FileServer> fileServer;
  boost::shared_ptr<veyra::Project> linkProject;
  boost::shared_ptr<veyra::Source> linkSource;
  const nuvcore::threads::ScopedLock healedLock(healed.lock);
  const nuvcore::threads::ScopedLock lock(mLink.lock);
  typedServer = std::exchange(mLink.typedServer, healed.typedServer);
  linkServer = std::exchange(mLink.linkServer, healed.linkServer);
  fileServer = std::exchange(mLink.fileServer, healed.fileServer);
  linkProject = std::exchange(mLink.linkProject, healed.linkProject);
  linkSource = std::exchange(mLink.linkSource, healed.linkSource);
  if (mLink.sourceObject) mLink.SourceObjectOrThrow()->TakeHealedLinkSource(healed.linkSource);
}

void LinkRecovery::Finish(const boost::shared_ptr<veyra::Source>& lost, const Outcome& outcome) {
  std::vector<Continuation> waiting;
  std::shared_ptr<Reopening> ended;
  {
    std::lock_guard lock(mMutex);
    if (outcome.source) {
      mLatest = outcome.source;
      mFailedFor.reset();
    } else {
      mFailedFor = lost;
      mFailedAt = std::chrono::steady_clock::now();
      mFailure = outcome.failure;
    }
    waiting.swap(mWaiting);
    ended = std::move(mReopening);
  }
  for (const Continuation& then : waiting) {
    // One that throws (out of memory) leaves the others theirs.
    try {
      then(outcome);
    } catch (...) {
    }
  }
}

}  // namespace VeyraMedia
