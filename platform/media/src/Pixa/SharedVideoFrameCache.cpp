/*
 * Keeps recently used video frames in memory within a byte budget and an entry limit, dropping the
 * least recently used first. A list holds the entries, latest use at the front, and an index maps
 * identifiers to list nodes; both change together with the byte total under one mutex. Evicted
 * entries are moved to a list local to the caller, so their frames are released after the mutex
 * is. The static calls forward to one process-wide instance.
 */
#include "Pixa/SharedVideoFrameCache.h"

#include <algorithm>
#include <utility>

#include "Pixa/IFrameFootprint.h"
#include "xlane/IdleBlockRelease.h"

namespace Pixa {

// The limit is raised to at least 1 because Insert subtracts one from it, and zero would wrap to a
// huge count.
SharedVideoFrameCache::SharedVideoFrameCache(std::size_t budgetBytes, std::size_t maxEntries)
    : mBudget(budgetBytes), mMaxEntries(std::max<std::size_t>(maxEntries, 1)) {}

SharedVideoFrameCache& SharedVideoFrameCache::Instance() {
  // Never destroyed, see the header.
  static SharedVideoFrameCache& instance = *new SharedVideoFrameCache(ProcessBudget().bytes, ProcessBudget().maxEntries);
  return instance;
}

const FrameCacheBudget& SharedVideoFrameCache::ProcessBudget() {
  // The environment is read once, on the first call; later changes to it have no effect on this
  // budget.
  static const FrameCacheBudget budget = FrameCacheBudget::FromEnvironment();
  return budget;
}

Zyl::InterfaceRef<Quor::IVideoFrame> SharedVideoFrameCache::RetrieveFromCache(const nuvcore::utility::Guid& identifier) {
  return Instance().Retrieve(identifier);
}

bool SharedVideoFrameCache::InsertIntoCache(const Zyl::InterfaceRef<Quor::IVideoFrame>& frame,
                                            const nuvcore::utility::Guid& identifier, std::uint32_t priority) {
  return Instance().Insert(frame, identifier, priority);
}

Zyl::InterfaceRef<Quor::IVideoFrame> SharedVideoFrameCache::Retrieve(const nuvcore::utility::Guid& identifier) {
  std::lock_guard lock(mMutex);
  const auto found = mIndex.find(identifier);
  if (found == mIndex.end()) {
    ++mMisses;
    return {};
  }
  ++mHits;
  // Splicing relinks the node without invalidating iterators, so the index entry still points at
  // it after the move to the front.
  mEntries.splice(mEntries.begin(), mEntries, found->second);
  return found->second->frame;
}

bool SharedVideoFrameCache::Insert(const Zyl::InterfaceRef<Quor::IVideoFrame>& frame,
                                   const nuvcore::utility::Guid& identifier, std::uint32_t priority) {
  if (!frame) return false;
  // Measured before the lock is taken, because this calls into the frame's own code.
  const std::size_t bytes = FootprintOf(frame);
  // Frames leave the cache only after the lock is released: a frame's last release
  // ends its shared-memory access, which must not run under the cache's lock.
  EntryList evicted;
  {
    std::lock_guard lock(mMutex);
    if (const auto found = mIndex.find(identifier); found != mIndex.end()) {
      // A duplicate identifier keeps the frame already stored and merely marks it as recently
      // used; the new frame is not taken.
      mEntries.splice(mEntries.begin(), mEntries, found->second);
      return false;
    }
    // Must come before the subtraction below, which would wrap for an oversized frame. It also
    // means such a frame evicts nothing.
    if (bytes > mBudget) return false;
    // Makes space before adding: with a budget of 100 and a new frame of 30, old frames go until
    // at most 70 bytes remain.
    EvictToBudgetLocked(mBudget - bytes, mMaxEntries - 1, evicted);
    mEntries.push_front(Entry{identifier, frame, bytes, priority});
    mIndex.emplace(identifier, mEntries.begin());
    mBytes += bytes;
    ++mInsertions;
  }
  return true;
}

bool SharedVideoFrameCache::Remove(const nuvcore::utility::Guid& identifier) {
  // Declared before the lock and so destroyed after it, which lets the frame's release run with
  // the mutex free.
  EntryList removed;
  std::lock_guard lock(mMutex);
  const auto found = mIndex.find(identifier);
  if (found == mIndex.end()) return false;
  mBytes -= found->second->bytes;
  removed.splice(removed.begin(), mEntries, found->second);
  mIndex.erase(found);
  return true;
}

std::size_t SharedVideoFrameCache::FootprintOf(const Zyl::InterfaceRef<Quor::IVideoFrame>& frame) {
  void* footprint = nullptr;
  // No reference is added: the frame's own keeps the interface alive while it is used.
  if (Zyl::Succeeded(frame->QueryInterfaceNoAddRef(IFrameFootprint::kIID, &footprint)) && footprint)
    return static_cast<IFrameFootprint*>(footprint)->GetFootprintBytes();
  return frame->GetDataSize();
}

void SharedVideoFrameCache::SetBudget(std::size_t budgetBytes) {
  EntryList evicted;
  {
    std::lock_guard lock(mMutex);
    // Lowering the budget evicts at once; raising it leaves the entries as they are.
    mBudget = budgetBytes;
    EvictToBudgetLocked(mBudget, mMaxEntries, evicted);
  }
  LetGo(evicted, false);
}

void SharedVideoFrameCache::SetMaxEntries(std::size_t maxEntries) {
  EntryList evicted;
  {
    std::lock_guard lock(mMutex);
    mMaxEntries = std::max<std::size_t>(maxEntries, 1);
    EvictToBudgetLocked(mBudget, mMaxEntries, evicted);
  }
  LetGo(evicted, false);
}

void SharedVideoFrameCache::Clear() {
  EntryList removed;
  {
    std::lock_guard lock(mMutex);
    // Swapping takes the whole list in one step. These frames are not counted as evictions.
    removed.swap(mEntries);
    mIndex.clear();
    mBytes = 0;
  }
  // An emptied cache releases idle blocks even when it held nothing: the host let go
  // of the frames it had.
  LetGo(removed, true);
}

// The argument is how many frames may stay, not how many to free: with 10 cached, MakeRoom(4)
// evicts 6 and returns 6. Idle blocks are announced even when nothing was evicted.
std::size_t SharedVideoFrameCache::MakeRoom(std::size_t entries) {
  EntryList evicted;
  {
    std::lock_guard lock(mMutex);
    EvictToBudgetLocked(mBudget, entries, evicted);
  }
  // Read before LetGo, which empties the list.
  const std::size_t count = evicted.size();
  LetGo(evicted, true);
  return count;
}

void SharedVideoFrameCache::LetGo(EntryList& frames, bool always) {
  if (frames.empty() && !always) return;
  // The frames' blocks go back to their pools first, then the idle ones are released.
  frames.clear();
  xlane::IdleBlockRelease::Announce();
}

SharedVideoFrameCache::Stats SharedVideoFrameCache::GetStats() const {
  std::lock_guard lock(mMutex);
  return Stats{mEntries.size(), mBytes, mBudget, mMaxEntries, mHits, mMisses, mInsertions, mEvictions};
}

// The caller must hold mMutex and must let `evicted` outlive the lock. Entries go from the back of
// the list until both limits hold.
void SharedVideoFrameCache::EvictToBudgetLocked(std::size_t budget, std::size_t entries, EntryList& evicted) {
  while ((mBytes > budget || mEntries.size() > entries) && !mEntries.empty()) {
    const auto last = std::prev(mEntries.end());
    mBytes -= last->bytes;
    mIndex.erase(last->identifier);
    evicted.splice(evicted.begin(), mEntries, last);
    ++mEvictions;
  }
}

}  // namespace Pixa
