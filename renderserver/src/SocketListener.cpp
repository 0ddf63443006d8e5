/*
 * Makes a listening Unix socket at a path without displacing a live server or deleting a foreign
 * file. The path and its folder are checked first, then a leftover socket is cleared, and only
 * then is the new one bound. Failures come out as one exception type that names the path.
 */
#include "SocketListener.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "linkwire/FramedSocket.h"
#include "linkwire/SocketPlace.h"

namespace veyra::renderserver {
namespace {

std::runtime_error Refusal(const std::string& path, const std::string& reason) {
  return std::runtime_error("cannot listen at " + path + ": " + reason);
}

// Removes a socket that nobody listens on; refuses everything else at the path.
void ClearStaleSocket(const std::string& path) {
  struct stat info {};
  // lstat does not follow links, so a symbolic link counts as "not a socket" even when it points
  // to one.
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return;
    throw Refusal(path, std::strerror(errno));
  }
  if (!S_ISSOCK(info.st_mode)) throw Refusal(path, "it exists and is not a socket (it is left alone)");
  if (info.st_uid != ::geteuid()) throw Refusal(path, "the socket there belongs to another user");
  // A trial connection tells live from dead: success or a timeout means a listener exists, another
  // socket error means the file is stale.
  try {
    wire::ConnectUnixSocket(path);
  } catch (const wire::FramedSocketTimeout&) {
    // A listener that takes no connection lives all the same.
    throw Refusal(path, "a render server listens there already (its backlog is full)");
  } catch (const wire::FramedSocketError&) {
    // Nobody answers: a dead server's socket.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) throw Refusal(path, std::string("a stale socket cannot be removed: ") + std::strerror(errno));
    return;
  }
  throw Refusal(path, "a render server listens there already");
}

}  // namespace

wire::UniqueFd ListenAt(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // One byte stays free for the closing zero, which the zeroed address supplies: a 108-byte
  // sun_path takes at most 107 bytes.
  if (path.empty() || path.size() >= sizeof address.sun_path)
    throw Refusal(path, "the path is empty or longer than " + std::to_string(sizeof address.sun_path - 1) + " bytes");
  try {
    wire::CheckPrivateFolder(wire::FolderOf(path));
  } catch (const wire::FramedSocketError& error) {
    throw Refusal(path, error.what());
  }
  // Needed before bind, which fails when the path already exists.
  ClearStaleSocket(path);
  std::memcpy(address.sun_path, path.data(), path.size());
  wire::UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.IsValid()) throw Refusal(path, std::string("socket(): ") + std::strerror(errno));
  if (::bind(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    throw Refusal(path, std::string("bind(): ") + std::strerror(errno));
  // The folder keeps other users out already; the socket itself says the same.
  ::chmod(path.c_str(), 0600);
  if (::listen(socket.Get(), 64) != 0) {
    ::unlink(path.c_str());
    throw Refusal(path, std::string("listen(): ") + std::strerror(errno));
  }
  // Closing the descriptor does not remove the socket file; the owner must unlink the path.
  return socket;
}

}  // namespace veyra::renderserver
