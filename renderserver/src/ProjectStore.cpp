/*
 * Keeps parsed projects by path and hands out the stored model while the file's stat data stays
 * the same. Get fills an entry, and ConsumeFault counts down the entry's own copy of the faults,
 * so it finds none before a successful Get, and rereading a changed file starts the counts afresh.
 */
#include "ProjectStore.h"

#include "linkwire/ConnectionStatus.h"
#include "renderserver/ProjectFileReader.h"

namespace veyra::renderserver {

ProjectReadResult ProjectStore::Get(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    std::lock_guard lock(mMutex);
    mEntries.erase(path);
    return {nullptr, kConnectionStatus_NotFound, path + ": no such project file", {}};
  }
  // Taken before the read: if the file changes meanwhile, the stored key is the older one and the
  // next Get reads again.
  const FileKey key{info.st_dev, info.st_ino, info.st_size, info.st_mtim};
  {
    std::lock_guard lock(mMutex);
    const auto it = mEntries.find(path);
    // Warnings come only with the read itself; a stored model is returned without them.
    if (it != mEntries.end() && it->second.key == key) return {it->second.model, kConnectionStatus_Success, {}, {}};
  }
  ProjectReadResult result = ReadProjectFile(path);
  std::lock_guard lock(mMutex);
  if (!result.model) {
    mEntries.erase(path);
    return result;
  }
  mEntries[path] = Entry{key, result.model, result.model->faults};
  return result;
}

std::optional<Fault> ProjectStore::ConsumeFault(const std::string& path, Operation operation, std::string_view requestName) {
  std::lock_guard lock(mMutex);
  const auto it = mEntries.find(path);
  if (it == mEntries.end()) return std::nullopt;
  for (auto& [op, fault] : it->second.faults) {
    if (op != operation) continue;
    if (!fault.requestName.empty() && fault.requestName != requestName) continue;
    // With skip 2 and times 1, two matching calls pass, the third gets the fault and later ones
    // move on to the next match. A negative times never runs out.
    if (fault.skip > 0) {
      --fault.skip;
      return std::nullopt;
    }
    if (fault.times == 0) continue;
    if (fault.times > 0) --fault.times;
    return fault;
  }
  return std::nullopt;
}

}  // namespace veyra::renderserver
