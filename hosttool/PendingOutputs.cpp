#include "PendingOutputs.h"

#include <unistd.h>

#include <mutex>
#include <set>

namespace veyrahost {
namespace {

std::mutex& Mutex() {
  static std::mutex mutex;
  return mutex;
}
std::set<std::string>& Paths() {
  static std::set<std::string> paths;
  return paths;
}

}  // namespace

void PendingOutputs::Add(const std::string& path) {
  const std::lock_guard lock(Mutex());
  Paths().insert(path);
}

void PendingOutputs::Remove(const std::string& path) {
  const std::lock_guard lock(Mutex());
  Paths().erase(path);
}

void PendingOutputs::RemoveAll() {
  const std::lock_guard lock(Mutex());
  for (const std::string& path : Paths()) ::unlink(path.c_str());
  Paths().clear();
}

}  // namespace veyrahost
