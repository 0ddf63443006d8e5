#pragma once
// Serves an engine over a Unix stream socket: listens at a path in a private folder,
// accepts connections of this user only (SO_PEERCRED), answers each connection's
// opening LinkHello, and then hands its messages to the engine and the engine's to it.
// The program veyra-render-server runs one. Thread-safe.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "linkwire/ServerEngine.h"

namespace veyra::renderserver {

struct SocketServerOptions {
  std::string path;
  // The uid of a connecting peer; reads SO_PEERCRED when empty. Tests put in a fake.
  std::function<std::optional<uid_t>(int socket)> peerUid;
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
