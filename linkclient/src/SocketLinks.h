#pragma once
// The socket links of this process, one per server socket path: every connection to a
// server becomes a channel of the one link to it, so threads and sockets do not grow
// with the client objects. Links that end are joined here, their sockets closed (on the
// next opening, on CloseAll, and when the process's statics go). Thread-safe.
//
// No lock is held while a link connects and greets its server (which may take up to
// the hello's limit) or while a channel's opening is sent: openings for other servers
// go on meanwhile, and openings for the same server wait for that one link and share it.
// A link made to a server whose earlier link it ended (it died or was restarted) is
// traced at level 0 ("... a new link was made"), so that a host can tell its user.
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Transport.h"

namespace veyra {

class SocketLink;

class SocketLinks {
 public:
  static SocketLinks& Instance();
  ~SocketLinks() { CloseAll(); }
  SocketLinks(const SocketLinks&) = delete;
  SocketLinks& operator=(const SocketLinks&) = delete;

  // A channel to the server at `path`, on its live link or a new one. Throws
  // std::runtime_error with the reason when the server cannot be reached. With
  // traceRelink, a link made after the server ended the last one is traced.
  std::unique_ptr<Transport> OpenChannel(const std::string& path, std::shared_ptr<wire::MessageSink> sink,
                                         bool traceRelink = false);
  // Ends every link and joins its reader; every channel still open fails.
  void CloseAll();

 private:
  // A link being made for one path; lives until it is made or failed, while the
  // openings that wait for it hold it.
  struct Connecting {
    bool done = false;
    std::shared_ptr<SocketLink> link;
    std::string failure;
  };

  SocketLinks() = default;
  // Takes the links whose reader has ended out of the list, for joining.
  std::vector<std::shared_ptr<SocketLink>> TakeEndingLocked();
  // The live link to `path`: one listed, or the one another opening makes, or a new
  // one this call makes. Throws std::runtime_error when it cannot be made.
  std::shared_ptr<SocketLink> LinkTo(const std::string& path);

  std::mutex mMutex;
  std::condition_variable mConnected;
  std::vector<std::shared_ptr<SocketLink>> mLinks;
  std::map<std::string, std::shared_ptr<Connecting>> mConnecting;
  // The paths whose relinks are traced, and those of them whose link the server ended
  // (the next link made to one is traced as made again).
  std::set<std::string> mTraced;
  std::set<std::string> mLost;
};

}  // namespace veyra
