/*
 * Keeps pictures in one list ordered by use: a hit moves to the front, a new picture enters there,
 * and the back is dropped while the total is over budget. mBytes changes with the list under the
 * same lock. Entries that leave are spliced into a local list declared outside the locked block,
 * so they are destroyed after the lock is released.
 */
#include "PictureCache.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace veyramlt {

std::shared_ptr<const PoolPicture> PictureCache::Find(const PictureKey& key) {
  const std::lock_guard lock(mMutex);
  const auto found = std::find_if(mEntries.begin(), mEntries.end(), [&](const Entry& e) { return e.key == key; });
  if (found == mEntries.end()) return nullptr;
  // Splicing relinks the entry without copying it, and `found` stays valid for the return.
  mEntries.splice(mEntries.begin(), mEntries, found);
  return found->picture;
}

void PictureCache::Keep(const PictureKey& key, std::shared_ptr<const PoolPicture> picture) {
  if (!picture || picture->Size() > mBudget) return;
  // The pictures that leave are released after the lock: giving memory back to MLT's
  // pool takes the pool's own lock.
  std::list<Entry> leaving;
  {
    const std::lock_guard lock(mMutex);
    const auto found = std::find_if(mEntries.begin(), mEntries.end(), [&](const Entry& e) { return e.key == key; });
    if (found != mEntries.end()) {
      mBytes -= found->picture->Size();
      leaving.splice(leaving.end(), mEntries, found);
    }
    mBytes += picture->Size();
    mEntries.push_front({key, std::move(picture)});
    // The new picture fits the budget by itself, as checked at the top, so the loop stops before
    // reaching it and back() always has an entry.
    while (mBytes > mBudget) {
      mBytes -= mEntries.back().picture->Size();
      leaving.splice(leaving.end(), mEntries, std::prev(mEntries.end()));
    }
  }
}

void PictureCache::Forget(std::uint64_t clip) {
  std::list<Entry> leaving;
  {
    const std::lock_guard lock(mMutex);
    for (auto entry = mEntries.begin(); entry != mEntries.end();) {
      // Taken before the splice, after which `entry` belongs to `leaving` and would step through
      // that list.
      const auto next = std::next(entry);
      if (entry->key.clip == clip) {
        mBytes -= entry->picture->Size();
        leaving.splice(leaving.end(), mEntries, entry);
      }
      entry = next;
    }
  }
}

void PictureCache::Clear() {
  std::list<Entry> leaving;
  {
    const std::lock_guard lock(mMutex);
    leaving.swap(mEntries);
    mBytes = 0;
  }
}

}  // namespace veyramlt
