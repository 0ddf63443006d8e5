#pragma once
// Serves an engine over a Unix stream socket: listens at a path in a private folder,
// accepts connections of this user only (SO_PEERCRED), answers each connection's
// opening LinkHello, and then hands its messages to the engine and the engine's to it.
// The program veyra-render-server runs one. Thread-safe.
//
// Out of descriptors (the process's open-file limit, or the system's), the server
// closes the connections that ended first; when that frees none, it refuses the newest
// connection with a hello answer that says why (through a descriptor it keeps in
// reserve for that), and looks at the listener again only after a pause or when a
// connection ends, so it never spins. A connection whose thread cannot be started is
// refused the same way; the server goes on.
//
// No thread waits on a client that does not read: what its socket does not take waits
// in a queue of the connection (bounded, see unreadReplyBytes), which one thread of the
// server sends on as the socket takes more.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

#include "linkwire/FramedSocket.h"
#include "linkwire/ServerEngine.h"
#include "linkwire/TimeLimits.h"

namespace veyra::renderserver {

struct SocketServerOptions {
  SocketServerOptions(std::string path = {}, std::function<std::optional<uid_t>(int socket)> peerUid = {})
      : path(std::move(path)), peerUid(std::move(peerUid)) {}

  std::string path;
  // The uid of a connecting peer; reads SO_PEERCRED when empty. Tests put in a fake.
  std::function<std::optional<uid_t>(int socket)> peerUid;
  // Starts a connection's thread; std::thread when empty. Throws std::system_error when
  // no thread can be had (the connection is then refused). Tests put in a failing one.
  std::function<std::thread(std::function<void()>)> startThread;
  // A client must have sent its whole hello within this of connecting.
  std::chrono::milliseconds helloTime = wire::LinkTimeLimits().serverHello;
  // What a connection reads (clients' frames) and sends. Tests set small ones.
  wire::SocketLimits socket = wire::SocketLimits::ForServer();
  // While no descriptor can be had for a new connection, the listener is looked at
  // again after this, or as soon as a connection ends.
  std::chrono::milliseconds acceptBackoff{250};
  // A client's replies that its socket did not take wait, up to this many bytes (and
  // small ones up to twice that); beyond, a reply answers kConnectionStatus_OutOfResources
  // instead, and the client is cut off at twice, or when what waits has not moved for
  // unreadReplyTime.
  std::size_t unreadReplyBytes = std::size_t(16) << 20;
  std::chrono::milliseconds unreadReplyTime = wire::LinkTimeLimits().unreadReplies;
};

class SocketServer {
 public:
  // Listens at options.path. The folder must be private (mode 0700, this user's); a
  // socket left by a dead server is removed, a live server's or anything that is not
  // a socket is left alone and refused. Throws std::runtime_error with the reason.
  SocketServer(std::shared_ptr<wire::ServerEngine> engine, SocketServerOptions options);
  // Stops, closes every connection, joins its threads and removes the socket.
  ~SocketServer();
  SocketServer(const SocketServer&) = delete;
  SocketServer& operator=(const SocketServer&) = delete;

  // Accepts connections on the calling thread until Stop, or until one of
  // `stopDescriptors` becomes readable or hangs up (a signalfd, the read end of a
  // lifeline pipe; not owned).
  void Run(const std::vector<int>& stopDescriptors = {});
  // Runs the accept loop on a thread of its own.
  void Start();
  // Ends Run; connections close. Any thread, also from a signal-watching thread.
  void Stop();
  const std::string& Path() const;

  class Impl;

 private:
  std::unique_ptr<Impl> mImpl;
};

}  // namespace veyra::renderserver
