/*
 * Chooses and checks the folder in which link sockets live, so that it belongs to the effective
 * user and is closed to others. PrivateSocketFolder prefers the runtime folder, falls back to
 * /tmp, and passes its choice through CheckPrivateFolder before returning it.
 */
#include "linkwire/SocketPlace.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "linkwire/FramedSocket.h"

namespace veyra::wire {
namespace {

std::string ModeText(mode_t mode) {
  char text[8];
  // The mask leaves at most four octal digits, so the text fits the buffer.
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

bool IsUsersFolder(const char* path) {
  struct stat info {};
  // lstat does not follow a symbolic link, so a link to a folder does not qualify.
  return path && *path && ::lstat(path, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

}  // namespace

void CheckPrivateFolder(const std::string& folder) {
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) throw FramedSocketError("the socket folder " + folder + " cannot be read: " + std::strerror(errno));
  if (!S_ISDIR(info.st_mode)) throw FramedSocketError("the socket folder " + folder + " is not a folder (or is a symbolic link)");
  if (info.st_uid != ::geteuid())
    throw FramedSocketError("the socket folder " + folder + " belongs to user " + std::to_string(info.st_uid) + ", not to this user (" +
                       std::to_string(::geteuid()) + ")");
  // Any group or other permission bit is refused: 0750 & 077 leaves 050, so that mode throws.
  if (info.st_mode & 077)
    throw FramedSocketError("the socket folder " + folder + " is open to other users (mode " + ModeText(info.st_mode) +
                       "); a link socket needs a private folder (mode 0700)");
}

std::string PrivateSocketFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string folder = IsUsersFolder(runtime) ? std::string(runtime) + "/veyra" : "/tmp/veyra-" + std::to_string(::geteuid());
  // An existing entry is accepted here because the check below decides whether it is fit for use.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    throw FramedSocketError("the socket folder " + folder + " cannot be made: " + std::strerror(errno));
  CheckPrivateFolder(folder);
  return folder;
}

// Gives "/a" for "/a/b", "/" for "/b" and "." for a path without a slash.
std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace veyra::wire
