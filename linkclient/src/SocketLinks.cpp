/*
 * Keeps one list of links and gives out channels on them by server path. OpenChannel gets its link
 * from LinkTo, which reuses a listed one, waits for one being made, or connects and wakes the
 * waiters. The list, the slots in mConnecting and both path sets are guarded by mMutex, which is
 * let go before a link is connected, shut down or joined.
 */
#include "SocketLinks.h"

#include <stdexcept>

#include "SocketLink.h"
#include "nuvcore/debug/Trace.h"

namespace veyra {

SocketLinks& SocketLinks::Instance() {
  static SocketLinks links;
  return links;
}

std::vector<std::shared_ptr<SocketLink>> SocketLinks::TakeEndingLocked() {
  std::vector<std::shared_ptr<SocketLink>> ending;
  for (auto it = mLinks.begin(); it != mLinks.end();) {
    if (!(*it)->Ending()) {
      ++it;
      continue;
    }
    if ((*it)->LostByPeer() && mTraced.count((*it)->Path()) != 0) mLost.insert((*it)->Path());
    ending.push_back(std::move(*it));
    it = mLinks.erase(it);
  }
  return ending;
}

std::shared_ptr<SocketLink> SocketLinks::LinkTo(const std::string& path) {
  // Declared outside the locked scope, so on an early return the links taken out are let go only
  // after mMutex is released.
  std::vector<std::shared_ptr<SocketLink>> ending;
  std::shared_ptr<Connecting> connecting;
  bool mine = false;
  {
    std::unique_lock lock(mMutex);
    ending = TakeEndingLocked();
    for (const auto& link : mLinks)
      if (link->Path() == path) return link;
    // A null slot means that no opening is connecting to this path, so this call does; later ones
    // find the slot filled and wait.
    auto& slot = mConnecting[path];
    if (!slot) {
      slot = std::make_shared<Connecting>();
      mine = true;
    }
    connecting = slot;
    if (!mine) {
      // The link another opening makes comes within its hello's limit, or fails.
      mConnected.wait(lock, [&] { return connecting->done; });
      if (!connecting->link) throw std::runtime_error(connecting->failure);
      return connecting->link;
    }
  }
  // Their readers end promptly once the socket is shut down; their sockets close here.
  for (const auto& link : ending) link->Join();
  std::shared_ptr<SocketLink> link;
  std::string failure;
  try {
    link = SocketLink::Connect(path);
  } catch (const std::exception& error) {
    failure = error.what();
  }
  bool again = false;
  {
    std::lock_guard lock(mMutex);
    // Erased under the same lock that lists the link: an opening between the two would find
    // neither and connect a second time. Waiters still hold the slot.
    mConnecting.erase(path);
    connecting->done = true;
    connecting->link = link;
    connecting->failure = failure;
    if (link) {
      mLinks.push_back(link);
      // Erasing the mark makes one loss give one trace.
      again = mLost.erase(path) != 0;
    }
  }
  mConnected.notify_all();
  if (again) nuvcore::debug::TraceLine("VeyraLink", 0, "the link to the render server at " + path + " had broken; a new link was made");
  if (!link) throw std::runtime_error(failure);
  return link;
}

std::unique_ptr<Transport> SocketLinks::OpenChannel(const std::string& path, std::shared_ptr<wire::MessageSink> sink,
                                                    bool traceRelink) {
  if (traceRelink) {
    std::lock_guard lock(mMutex);
    mTraced.insert(path);
  }
  // A link whose socket broke before its reader saw it ends, and the next try makes a
  // new one; a second break in a row is the answer.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::shared_ptr<SocketLink> link = LinkTo(path);
    try {
      if (auto channel = link->OpenChannel(sink)) return channel;
    } catch (const std::exception&) {
      if (attempt > 0) throw;
      link->Shutdown();
    }
  }
  // Reached when the second try got a null channel, not an exception.
  throw std::runtime_error("the link to the render server at " + path + " ended while a channel was opened");
}

void SocketLinks::CloseAll() {
  std::vector<std::shared_ptr<SocketLink>> links;
  {
    std::lock_guard lock(mMutex);
    links.swap(mLinks);
  }
  // All are shut down before the first join, so the readers end side by side.
  for (const auto& link : links) link->Shutdown();
  for (const auto& link : links) link->Join();
}

}  // namespace veyra
