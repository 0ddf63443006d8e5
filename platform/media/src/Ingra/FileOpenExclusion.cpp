/*
 * Gives each path a recursive mutex that is held for the life of a FileOpenExclusion object. The
 * constructor joins the path's shared entry and then locks it; the destructor unlocks and then
 * leaves. Paths are keyed as given, without normalising. The object must be destroyed on the
 * thread that made it, since that thread owns the mutex.
 */
#include "Ingra/FileOpenExclusion.h"

#include <map>
#include <mutex>
#include <utility>

namespace Ingra {

// One per path while it has holders or waiters. `users` counts them and is guarded by
// the registry's mutex; `mutex` is the exclusion itself.
struct FileOpenExclusion::PathEntry {
  std::recursive_mutex mutex;
  std::size_t users = 0;
};

namespace {

struct Registry {
  std::mutex mutex;
  std::map<nuvcore::utility::UTF16String, std::shared_ptr<FileOpenExclusion::PathEntry>> entries;
};

Registry& GetRegistry() {
  static Registry registry;
  return registry;
}

std::shared_ptr<FileOpenExclusion::PathEntry> Join(const nuvcore::utility::UTF16String& path) {
  Registry& registry = GetRegistry();
  std::lock_guard lock(registry.mutex);
  auto& entry = registry.entries[path];
  if (!entry) entry = std::make_shared<FileOpenExclusion::PathEntry>();
  ++entry->users;
  return entry;
}

// With one holder and one waiter users is 2: the first to leave makes it 1 and the entry stays,
// the second makes it 0 and erases it.
void Leave(const nuvcore::utility::UTF16String& path) {
  Registry& registry = GetRegistry();
  std::lock_guard lock(registry.mutex);
  const auto found = registry.entries.find(path);
  if (found != registry.entries.end() && --found->second->users == 0) registry.entries.erase(found);
}

}  // namespace

FileOpenExclusion::FileOpenExclusion(std::u16string_view path) : mPath(path), mEntry(Join(mPath)) {
  try {
    mEntry->mutex.lock();
  } catch (...) {
    // The destructor doesn't run when a constructor throws, so the count is given back here.
    Leave(mPath);
    throw;
  }
}

FileOpenExclusion::~FileOpenExclusion() {
  mEntry->mutex.unlock();
  Leave(mPath);
}

std::size_t FileOpenExclusion::ActivePathCount() {
  Registry& registry = GetRegistry();
  std::lock_guard lock(registry.mutex);
  return registry.entries.size();
}

}  // namespace Ingra
