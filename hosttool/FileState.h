#pragma once
// What tells one state of a file on disk from another, for hosts that refresh a clip
// when its project file changes: absent, or its inode, size and modification time (a
// file written in place, replaced by a rename, deleted or created again all differ).
// A value; Of may be called from any thread.
#include <sys/stat.h>

#include <string>

namespace veyrahost {

struct FileState {
  bool exists = false;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};

  static FileState Of(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {};
    return {true, info.st_ino, info.st_size, info.st_mtim};
  }
  bool operator==(const FileState& other) const {
    return exists == other.exists && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
  }
};

}  // namespace veyrahost
