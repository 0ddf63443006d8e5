#pragma once
// LinkRecovery: the healing of one linked clip after its link to the render server was
// lost (the server died, its socket closed). It is a step of its own, apart from the
// opening and the refresh: a refresh still never reconnects, and the opening runs once.
//
// The first of the clip's sources (or the media info) that finds the link lost starts
// one reopening; the others that ask meanwhile wait for that one. The reopening runs the
// opening chain of the clip's kind again (MediaInfoOpening, on a link of its own), on
// the server the link client reaches now: a new one for the spawned server. What it
// finds must be the item that was imported (same identifier, application, kind and
// project file). Then, under the info lock, the clip's link references (typed server,
// link server, file server, link project, link source) become the reopening's and the
// source object takes the new link source, as a refresh's swap does. As a refresh
// would, an item whose content state changed meanwhile posts Hulm::MediaInfoChangedMessage
// and one that is gone (the server answered that it has no such project or item)
// Hulm::MediaInfoDeletedMessage, once per lost link. A server that cannot be reached
// posts nothing: the clip is not gone, its server is.
//
// A reopening that failed is answered at once, with its reason, to every heal of the
// next kRetryPause, so that a host that keeps asking does not open the clip again for
// each frame; the first heal after that tries again.
//
// The recovery outlives its media info when the host keeps a source longer: it then
// still opens the clip again for the sources, without a media info to update or a
// station to post on. Thread-safe.
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Zyl/IWeakReferenceCapable.h"
#include "Zyl/StationUtils.h"
#include "mediainfo/MediaInfoLink.h"
#include "source/LinkHealer.h"

namespace VeyraMedia {

class LinkRecovery final : public LinkHealer, public std::enable_shared_from_this<LinkRecovery> {
 public:
  // How long a failed reopening is answered without trying again.
  static constexpr std::chrono::milliseconds kRetryPause{500};

  // The recovery of the opened media info whose link is `link`, whose weak reference is
  // `owner` and whose station is `station`. The address and the link source are read
  // now; `link` and `station` are used only while `owner` resolves. Any thread, once the
  // opening has ended.
  static std::shared_ptr<LinkRecovery> Create(MediaInfoLink& link, Zyl::WeakReference owner,
                                              const Zyl::StationUtils::ManagedStation& station);

  void HealThen(const boost::shared_ptr<veyra::Source>& lost, Continuation then) override;

 private:
  struct Reopening;

  LinkRecovery(MediaInfoLink& link, Zyl::WeakReference owner, const Zyl::StationUtils::ManagedStation& station);
  // Starts the reopening for the link source `lost`.
  void Begin(const boost::shared_ptr<veyra::Source>& lost);
  // The reopening ended (on the link-client thread of its last step): judges what it
  // found, hands it to the media info and answers every heal that waits (Judge), and
  // answers them also when that throws.
  void OnReopened(Reopening& reopening);
  void Judge(Reopening& reopening);
  // Under the info lock of a media info that lives: the reopening's link references
  // become the clip's, and the source object takes the link source.
  void TakeOver(Reopening& reopening);
  // Answers the waiting heals with `outcome`.
  void Finish(const boost::shared_ptr<veyra::Source>& lost, const Outcome& outcome);

  MediaInfoLink& mLink;
  const Zyl::WeakReference mOwner;
  const Zyl::StationUtils::ManagedStation& mStation;
  // The clip's address, copied: it is fixed once the clip is open.
  const nuvcore::utility::UTF16String mFilePath;
  const nuvcore::utility::Guid mSourceID;
  const veyra::UbiqaAssetRequestInfo mRemoteAssetRequest;

  std::mutex mMutex;
  // The clip's link source as this recovery last knew it.
  boost::shared_ptr<veyra::Source> mLatest;
  // The reopening under way, and the heals that wait for it.
  std::shared_ptr<Reopening> mReopening;
  std::vector<Continuation> mWaiting;
  // The last reopening that failed: for which link source, when, why; and whether its
  // link source was told deleted already.
  boost::shared_ptr<veyra::Source> mFailedFor;
  std::chrono::steady_clock::time_point mFailedAt;
  std::string mFailure;
  boost::weak_ptr<veyra::Source> mToldGone;
};

}  // namespace VeyraMedia
