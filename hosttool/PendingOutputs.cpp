#include "PendingOutputs.h"

#include <unistd.h>

#include <map>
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
std::map<const void*, std::function<void()>>& Finishers() {
  static std::map<const void*, std::function<void()>> finishers;
  return finishers;
}
// Guards Finishers, and is held while they run, so that no owner goes while its finisher runs.
std::mutex& Finishing() {
  static std::mutex finishing;
  return finishing;
}
std::shared_mutex& Ending() {
  static std::shared_mutex ending;
  return ending;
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

std::shared_lock<std::shared_mutex> PendingOutputs::HoldEnding() { return std::shared_lock(Ending()); }

void PendingOutputs::FinishAtEnding(const void* owner, std::function<void()> finish) {
  const std::lock_guard lock(Finishing());
  Finishers()[owner] = std::move(finish);
}

void PendingOutputs::Forget(const void* owner) {
  const std::lock_guard lock(Finishing());
  Finishers().erase(owner);
}

void PendingOutputs::EndNow() {
  // Taken for good: the process ends after this, and no output may be named meanwhile.
  Ending().lock();
  {
    const std::lock_guard finishing(Finishing());
    for (const auto& [owner, finish] : Finishers()) finish();
    Finishers().clear();
  }
  const std::lock_guard lock(Mutex());
  for (const std::string& path : Paths()) ::unlink(path.c_str());
  Paths().clear();
}

}  // namespace veyrahost
