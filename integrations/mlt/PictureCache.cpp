#include "PictureCache.h"

#include <algorithm>
#include <utility>

namespace veyramlt {

std::shared_ptr<const PoolPicture> PictureCache::Find(const PictureKey& key) {
  const std::lock_guard lock(mMutex);
  const auto found = std::find_if(mEntries.begin(), mEntries.end(), [&](const Entry& e) { return e.key == key; });
  if (found == mEntries.end()) return nullptr;
  mEntries.splice(mEntries.begin(), mEntries, found);
  return found->picture;
}

void PictureCache::Keep(const PictureKey& key, std::shared_ptr<const PoolPicture> picture) {
  if (mCapacity == 0) return;
  // The pictures that leave are released after the lock: giving memory back to MLT's
  // pool takes the pool's own lock.
  std::list<Entry> leaving;
  {
    const std::lock_guard lock(mMutex);
    const auto found = std::find_if(mEntries.begin(), mEntries.end(), [&](const Entry& e) { return e.key == key; });
    if (found != mEntries.end()) leaving.splice(leaving.end(), mEntries, found);
    mEntries.push_front({key, std::move(picture)});
    while (mEntries.size() > mCapacity) leaving.splice(leaving.end(), mEntries, std::prev(mEntries.end()));
  }
}

void PictureCache::Clear() {
  std::list<Entry> leaving;
  {
    const std::lock_guard lock(mMutex);
    leaving.swap(mEntries);
  }
}

}  // namespace veyramlt
