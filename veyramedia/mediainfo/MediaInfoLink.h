#pragma once
// MediaInfoLink: what a media info is linked to, and the info lock.
//
// The clip's address (its file path, the identifier of the item inside the project,
// and for a remote asset the request it was opened from) is written only while the
// media info is created and opened, before it is shared, and read without the lock.
//
// The chain of link-client objects that leads to the item (typed server, link server,
// file server, link project, link source) and the source object made for it are
// written only with the info lock held. A reader copies a reference under the lock
// (Copy) and calls the link client through the copy after unlocking, unless its slot
// says the call runs under the lock. The source object is also read without the lock:
// it is set during opening and cleared only at destruction or by a failed opening.
//
// The info lock is recursive. It also guards the captions state of the media info.
//
// The healer opens the clip again when its link to the render server was lost (a
// LinkRecovery): set once the clip is open, before the media info is shared, and read
// without the lock. Its heal replaces the link references under the info lock.
#include <boost/shared_ptr.hpp>
#include <memory>

#include "Hulm/IVideoSource.h"
#include "Quor/ISource.h"
#include "Zyl/InterfaceRef.h"
#include "linkwire/UbiqaAssetRequestInfo.h"
#include "nuvcore/threads/RecursiveMutex.h"
#include "nuvcore/utility/Guid.h"
#include "nuvcore/utility/Strings.h"
#include "source/LinkHealer.h"
#include "veyra/FileServer.h"
#include "veyra/GenericServer.h"
#include "veyra/Project.h"
#include "veyra/Server.h"
#include "veyra/Source.h"

namespace VeyraMedia {

class VeyraSource;

struct MediaInfoLink {
  MediaInfoLink() = default;
  MediaInfoLink(const MediaInfoLink&) = delete;
  MediaInfoLink& operator=(const MediaInfoLink&) = delete;

  // A counted copy of one link reference, taken under the info lock. Any thread.
  template <class T>
  boost::shared_ptr<T> Copy(boost::shared_ptr<T> MediaInfoLink::*member) {
    const nuvcore::threads::ScopedLock held(lock);
    return this->*member;
  }
  // The source object as the concrete VeyraSource, and its Hulm::IVideoSource part;
  // both throw Zyl::NullInterfaceException when there is none.
  Zyl::InterfaceRef<VeyraSource> SourceObjectOrThrow() const;
  Zyl::InterfaceRef<Hulm::IVideoSource> VideoSourceOrThrow() const;
  // True when the clip was opened from a remote-asset request.
  bool IsRemoteAsset() const { return remoteAssetRequest.IsFilled(); }
  // Lets go of the source object, then of the link source, the link project, the link
  // server and the file server, in this order (the media info's destruction).
  void ReleaseLinkObjects();
  // Runs call(reference) on a counted copy of `member` (taken under the lock; call is
  // not run for an empty one) and answers what it answers; when it failed (false) and
  // the clip's link was lost, heals the clip and runs it once more on the member that
  // replaced it. Call holding no lock. Blocks; not on a link-client thread.
  template <class T, class Call>
  bool CallHealing(boost::shared_ptr<T> MediaInfoLink::*member, Call&& call) {
    const boost::shared_ptr<veyra::Source> used = Copy(&MediaInfoLink::linkSource);
    boost::shared_ptr<T> target = Copy(member);
    if (!target) return false;
    if (call(target)) return true;
    if (!healer || !used || !used->IsLinkLost() || !healer->Heal(used).source) return false;
    target = Copy(member);
    return target && call(target);
  }

  nuvcore::threads::RecursiveMutex lock;

  // The address.
  nuvcore::utility::UTF16String filePath;
  nuvcore::utility::Guid sourceID;
  veyra::UbiqaAssetRequestInfo remoteAssetRequest;

  // Under the info lock. The typed server stays empty for clips opened through a file
  // server; the file server is set only for those.
  boost::shared_ptr<veyra::GenericServer> typedServer;
  boost::shared_ptr<veyra::Server> linkServer;
  boost::shared_ptr<veyra::FileServer> fileServer;
  boost::shared_ptr<veyra::Project> linkProject;
  boost::shared_ptr<veyra::Source> linkSource;
  Zyl::InterfaceRef<Quor::ISource> sourceObject;

  std::shared_ptr<LinkHealer> healer;
};

}  // namespace VeyraMedia
