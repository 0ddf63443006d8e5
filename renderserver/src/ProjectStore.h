#pragma once
// The projects the engine has read, by path. A project is read again when its file
// changed on disk (device, inode, size or modification time), so later lookups see
// edits and deletions. Also keeps the state of each project's "faults". Thread-safe.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "renderserver/ProjectModel.h"

namespace veyra::renderserver {

class ProjectStore {
 public:
  // The current model of the file, or the failure to read it.
  ProjectReadResult Get(const std::string& path);
  // Consumes one matching call of the project's first matching fault for the operation.
  std::optional<Fault> ConsumeFault(const std::string& path, Operation operation, std::string_view requestName);

 private:
  struct FileKey {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    bool operator==(const FileKey& other) const {
      return device == other.device && inode == other.inode && size == other.size &&
             modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
    }
  };
  struct Entry {
    FileKey key;
    std::shared_ptr<const ProjectModel> model;
    std::vector<std::pair<Operation, Fault>> faults;
  };

  std::mutex mMutex;
  std::map<std::string, Entry> mEntries;
};

}  // namespace veyra::renderserver
