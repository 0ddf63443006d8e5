#pragma once
// The socket links of this process, one per server socket path: every connection to a
// server becomes a channel of the one link to it, so threads and sockets do not grow
// with the client objects. Links that end are joined here, their sockets closed (on the
// next opening, on CloseAll, and when the process's statics go). Thread-safe.
#include <memory>
#include <mutex>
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
  // std::runtime_error with the reason when the server cannot be reached.
  std::unique_ptr<Transport> OpenChannel(const std::string& path, std::shared_ptr<wire::MessageSink> sink);
  // Ends every link and joins its reader; every channel still open fails.
  void CloseAll();

 private:
  SocketLinks() = default;
  // Takes the links whose reader has ended out of the list, for joining.
  std::vector<std::shared_ptr<SocketLink>> TakeEndingLocked();

  std::mutex mMutex;
  std::vector<std::shared_ptr<SocketLink>> mLinks;
};

}  // namespace veyra
