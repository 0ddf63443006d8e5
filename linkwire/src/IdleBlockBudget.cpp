#include "linkwire/IdleBlockBudget.h"

#include "BlockPoolState.h"

namespace xlane {

std::size_t IdleBlockBudget::IdleBlocks() const {
  std::lock_guard lock(mMutex);
  return mIdle.size();
}

std::size_t IdleBlockBudget::IdleBytes() const {
  std::lock_guard lock(mMutex);
  return mIdleBytes;
}

std::uint64_t IdleBlockBudget::NoteIdle(const std::shared_ptr<BlockPoolState>& pool, std::uint64_t id, std::size_t bytes,
                                        std::vector<Victim>& victims) {
  std::lock_guard lock(mMutex);
  const Key key{pool.get(), id};
  if (const auto found = mIndex.find(key); found != mIndex.end()) EraseLocked(found->second);
  const std::uint64_t stamp = mNextStamp++;
  mIdle.push_back(Entry{pool, pool.get(), id, bytes, stamp});
  mIndex.emplace(key, std::prev(mIdle.end()));
  mIdleBytes += bytes;
  while (!mIdle.empty() && (mIdle.size() > mLimits.maxIdleBlocks || mIdleBytes > mLimits.maxIdleBytes)) {
    const Entry& oldest = mIdle.front();
    victims.push_back(Victim{oldest.pool, oldest.id, oldest.stamp});
    EraseLocked(mIdle.begin());
  }
  return stamp;
}

void IdleBlockBudget::NoteGone(const BlockPoolState* pool, std::uint64_t id) {
  std::lock_guard lock(mMutex);
  if (const auto found = mIndex.find(Key{pool, id}); found != mIndex.end()) EraseLocked(found->second);
}

void IdleBlockBudget::ForgetPool(const BlockPoolState* pool) {
  std::lock_guard lock(mMutex);
  for (auto it = mIndex.lower_bound(Key{pool, 0}); it != mIndex.end() && it->first.first == pool;) {
    const auto entry = it->second;
    ++it;
    EraseLocked(entry);
  }
}

std::size_t IdleBlockBudget::RetireAll() {
  std::vector<Victim> victims;
  {
    std::lock_guard lock(mMutex);
    for (const Entry& entry : mIdle) victims.push_back(Victim{entry.pool, entry.id, entry.stamp});
    mIdle.clear();
    mIndex.clear();
    mIdleBytes = 0;
  }
  return Retire(victims);
}

std::size_t IdleBlockBudget::Retire(const std::vector<Victim>& victims) {
  std::size_t retired = 0;
  for (const Victim& victim : victims)
    if (const auto pool = victim.pool.lock(); pool && pool->RetireIfIdle(victim.id, victim.stamp)) ++retired;
  return retired;
}

void IdleBlockBudget::EraseLocked(std::list<Entry>::iterator it) {
  mIdleBytes -= it->bytes;
  mIndex.erase(Key{it->poolKey, it->id});
  mIdle.erase(it);
}

}  // namespace xlane
