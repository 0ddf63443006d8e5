#pragma once
// Where link sockets live and how a folder is judged private: a socket belongs in a
// folder that only its user can enter (mode 0700, owned by the user), so that no
// other user can connect to it or put something else in its place. Thread-safe.
#include <string>

namespace veyra::wire {

// The user's private folder for link sockets: $XDG_RUNTIME_DIR/veyra when
// XDG_RUNTIME_DIR names a folder of the user, else /tmp/veyra-UID; made (mode 0700)
// when missing. Throws FramedSocketError naming the folder and what is wrong with it.
std::string PrivateSocketFolder();
// Throws FramedSocketError unless `folder` is a folder (not a link) of this user that no
// other user may enter or change.
void CheckPrivateFolder(const std::string& folder);
// The folder part of a socket path ("." for a bare name).
std::string FolderOf(const std::string& path);

}  // namespace veyra::wire
