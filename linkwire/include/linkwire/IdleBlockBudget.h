#pragma once
// The bound on idle pooled blocks that several BlockPools share: one per render server
// process (every connection's pool counts against it), so that idle shared memory does
// not grow with connections. Idle blocks are counted oldest first; when a block coming
// back would take the idle blocks above the limits, the oldest idle ones (of any pool)
// are retired by their pools. Thread-safe. Pools call it while holding their own lock;
// it never calls a pool while holding its own.
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace xlane {

class BlockPoolState;

class IdleBlockBudget {
 public:
  struct Limits {
    // Enough for a block per render in flight (the server's workers, at most 8) with a
    // margin, at any frame size up to UHD; docs/host-tool.md gives the reasoning.
    std::size_t maxIdleBlocks = 32;
    std::size_t maxIdleBytes = std::size_t(128) << 20;
  };
  // An idle block the budget let go of: its pool retires it unless it was lent again
  // (or went idle once more, with a later stamp) meanwhile.
  struct Victim {
    std::weak_ptr<BlockPoolState> pool;
    std::uint64_t id = 0;
    std::uint64_t stamp = 0;
  };

  IdleBlockBudget() : IdleBlockBudget(Limits{}) {}
  explicit IdleBlockBudget(Limits limits) : mLimits(limits) {}
  IdleBlockBudget(const IdleBlockBudget&) = delete;
  IdleBlockBudget& operator=(const IdleBlockBudget&) = delete;

  const Limits& GetLimits() const { return mLimits; }
  // What is idle now, over every pool of this budget.
  std::size_t IdleBlocks() const;
  std::size_t IdleBytes() const;
  // Retires every idle block of every pool of this budget (when memory or descriptors
  // ran short); answers how many went. Any thread; takes the pools' locks one by one.
  std::size_t RetireAll();

  // For BlockPool, under its lock. A block became idle: answers its stamp, and in
  // `victims` the idle blocks (oldest first, maybe this one) above the limits.
  std::uint64_t NoteIdle(const std::shared_ptr<BlockPoolState>& pool, std::uint64_t id, std::size_t bytes,
                         std::vector<Victim>& victims);
  // A block is no longer idle (lent again or retired by its pool).
  void NoteGone(const BlockPoolState* pool, std::uint64_t id);
  // A pool is going: its blocks go with it.
  void ForgetPool(const BlockPoolState* pool);
  // Retires each victim in its pool, outside every lock; answers how many went.
  static std::size_t Retire(const std::vector<Victim>& victims);

 private:
  struct Entry {
    std::weak_ptr<BlockPoolState> pool;
    const BlockPoolState* poolKey = nullptr;
    std::uint64_t id = 0;
    std::size_t bytes = 0;
    std::uint64_t stamp = 0;
  };
  using Key = std::pair<const BlockPoolState*, std::uint64_t>;
  void EraseLocked(std::list<Entry>::iterator it);

  const Limits mLimits;
  mutable std::mutex mMutex;
  // Oldest idle first; an entry lives until its block is lent again, is retired, or its
  // pool goes.
  std::list<Entry> mIdle;
  std::map<Key, std::list<Entry>::iterator> mIndex;
  std::size_t mIdleBytes = 0;
  std::uint64_t mNextStamp = 1;
};

}  // namespace xlane
