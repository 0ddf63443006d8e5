#include "linkwire/IdleBlockBudget.h"

#include <algorithm>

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

std::size_t IdleBlockBudget::BlockLimit() const {
  std::lock_guard lock(mMutex);
  return BlockLimitLocked();
}

std::size_t IdleBlockBudget::BlockLimitLocked() const {
  if (!mLimits.followFilling) return mLimits.maxIdleBlocks;
  return std::max(mLimits.maxIdleBlocks, 2 * std::max(mMostFilling, mMostFillingBefore));
}

void IdleBlockBudget::RollWindowLocked(std::chrono::steady_clock::time_point now) {
  if (now - mWindowStart < kFillingWindow) return;
  // A window with nothing in it since the last leaves nothing to remember either.
  mMostFillingBefore = now - mWindowStart < 2 * kFillingWindow ? mMostFilling : 0;
  mMostFilling = mFilling;
  mWindowStart = now;
}

void IdleBlockBudget::NoteFilling() {
  if (!mLimits.followFilling) return;
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(mMutex);
  ++mFilling;
  RollWindowLocked(now);
  mMostFilling = std::max(mMostFilling, mFilling);
}

void IdleBlockBudget::NoteFilled() {
  if (!mLimits.followFilling) return;
  std::lock_guard lock(mMutex);
  if (mFilling > 0) --mFilling;
}

std::uint64_t IdleBlockBudget::NoteIdle(const std::shared_ptr<BlockPoolState>& pool, std::uint64_t id, std::size_t bytes,
                                        std::vector<Victim>& victims) {
  std::lock_guard lock(mMutex);
  if (mLimits.followFilling) RollWindowLocked(std::chrono::steady_clock::now());
  const Key key{pool.get(), id};
  if (const auto found = mIndex.find(key); found != mIndex.end()) EraseLocked(found->second);
  const std::uint64_t stamp = mNextStamp++;
  mIdle.push_back(Entry{pool, pool.get(), id, bytes, stamp});
  mIndex.emplace(key, std::prev(mIdle.end()));
  mIdleBytes += bytes;
  const std::size_t blockLimit = BlockLimitLocked();
  while (!mIdle.empty() && (mIdle.size() > blockLimit || mIdleBytes > mLimits.maxIdleBytes)) {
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
