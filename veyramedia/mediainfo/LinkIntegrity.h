#pragma once
// LinkIntegrity: whether a linked clip is still what the host imported. It answers the
// host's circular-dependency checks (does the item link the host's item, does it
// contain links at all), and on a refresh asks the link project (or, for a clip opened
// through a file server, the file server) for the item again: a failure, no item or a
// file that is gone posts Hulm::MediaInfoDeletedMessage on the media info's station; an
// item of another content state becomes the link source, here and in the source object,
// and posts Hulm::MediaInfoChangedMessage; the same state changes nothing. A refresh
// never reconnects.
//
// The link references are read through counted copies taken under the info lock; the
// comparison and the swap of a refreshed link source are one step under it. Messages
// are posted after the lock is released. Thread-safe: the refresh's answer comes on a
// link-client thread, and does nothing once the media info is gone.
//
// A refresh that finds the clip's link lost (the render server died), before it asks
// or in the answer, asks nothing of the lost link and reports no deletion: it has the
// clip's healer open the clip again, whose verdict tells the host of a change or a
// deletion as a refresh would. The refresh itself still never reconnects.
#include <boost/shared_ptr.hpp>

#include "Zyl/BrokeredReferenceCount.h"
#include "Zyl/Message.h"
#include "Zyl/Results.h"
#include "Zyl/StationUtils.h"
#include "mediainfo/MediaInfoLink.h"
#include "nuvcore/utility/Guid.h"
#include "nuvcore/utility/Strings.h"
#include "veyra/Source.h"

namespace VeyraMedia {

class LinkIntegrity {
 public:
  // Checks and refreshes `link` for the media info whose reference count is
  // `references` and whose station is `station`; the three outlive this object.
  LinkIntegrity(MediaInfoLink& link, const Zyl::BrokeredReferenceCount& references,
                const Zyl::StationUtils::ManagedStation& station)
      : mLink(link), mReferences(references), mStation(station) {}
  LinkIntegrity(const LinkIntegrity&) = delete;
  LinkIntegrity& operator=(const LinkIntegrity&) = delete;

  // Whether the item links the host's item `itemID`, as the link project says; false
  // in hosts that do not check links and without a link project. Blocks. Any thread.
  bool IsSourceLinked(const nuvcore::utility::Guid& itemID);
  // Whether the item contains links at all; false in hosts that do not check links and
  // without a link source. Blocks. Any thread.
  bool DoesSourceContainLink();
  // IsSourceLinked, else DoesSourceContainLink.
  bool HasCircularDependency(const nuvcore::utility::Guid& itemID);

  // The host's refresh of the clip's file `path`; always answers 0. The answer comes
  // later, on a link-client thread. Any thread.
  Zyl::ResultCode RefreshFile(const nuvcore::utility::UTF16String& path);
  // The answer of a refresh: see above. On a link-client thread.
  void OnRefreshedSource(veyra::ConnectionStatus status, boost::shared_ptr<veyra::Source> source);

 private:
  // Posts a message on the media info's station for the host's UI thread.
  void Post(const Zyl::Message& message, bool flag);
  // When the clip's link was lost: starts the heal and answers true. Any thread.
  bool HealIfLost();

  MediaInfoLink& mLink;
  const Zyl::BrokeredReferenceCount& mReferences;
  const Zyl::StationUtils::ManagedStation& mStation;
};

}  // namespace VeyraMedia
