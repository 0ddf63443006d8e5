#pragma once
// The bound on idle pooled blocks of one BlockPool, or of several that share it (the
// pools of every in-process connection of an engine), so that idle shared memory does
// not grow with connections. Idle blocks are counted oldest first; when a block coming
// back would take the idle blocks above the limits, the oldest idle ones (of any pool)
// are retired by their pools.
//
// A budget may follow the blocks being filled (lent for a reply that has not gone yet):
// the pool of a socket, whose blocks every clip of a host process shares, keeps idle
// twice as many blocks as were being filled at once lately, and so a block for each
// frame the host has in flight when its frames come back, however many clips take
// turns; within a byte ceiling, so that many threads asking for large frames cannot
// make it keep gigabytes. Thread-safe. Pools call it while holding their own lock; it
// never calls a pool while holding its own.
#include <chrono>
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
    // margin, at any frame size up to UHD; docs/host-tool.md gives the reasoning. For a
    // budget that follows the blocks being filled, the fewest it keeps room for.
    std::size_t maxIdleBlocks = 32;
    std::size_t maxIdleBytes = std::size_t(128) << 20;
    bool followFilling = false;
    // A socket's: at least 4 idle blocks, twice the blocks being filled at once over
    // the last one to two seconds, within 512 MiB (15 UHD blocks, 61 at 1080p).
    static Limits ForSocket() { return {4, std::size_t(512) << 20, true}; }
  };
  // How long the most blocks filled at once is remembered: a window and the one before it.
  static constexpr std::chrono::milliseconds kFillingWindow{1000};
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
  // The most idle blocks kept now (for a budget that follows the blocks being filled,
  // from what was filled lately).
  std::size_t BlockLimit() const;
  // Retires every idle block of every pool of this budget (when memory or descriptors
  // ran short); answers how many went. Any thread; takes the pools' locks one by one.
  std::size_t RetireAll();

  // For BlockPool, under its lock. A block became idle: answers its stamp, and in
  // `victims` the idle blocks (oldest first, maybe this one) above the limits.
  std::uint64_t NoteIdle(const std::shared_ptr<BlockPoolState>& pool, std::uint64_t id, std::size_t bytes,
                         std::vector<Victim>& victims);
  // A block is no longer idle (lent again or retired by its pool).
  void NoteGone(const BlockPoolState* pool, std::uint64_t id);
  // A lent block began to be filled, and ended (its reply went, or it came back unsent).
  void NoteFilling();
  void NoteFilled();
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
  std::size_t BlockLimitLocked() const;
  // Starts a new window of the most filled at once when the current one is over.
  void RollWindowLocked(std::chrono::steady_clock::time_point now);

  const Limits mLimits;
  mutable std::mutex mMutex;
  // Oldest idle first; an entry lives until its block is lent again, is retired, or its
  // pool goes.
  std::list<Entry> mIdle;
  std::map<Key, std::list<Entry>::iterator> mIndex;
  std::size_t mIdleBytes = 0;
  std::uint64_t mNextStamp = 1;
  // Blocks being filled now, and the most at once in this window and the one before.
  std::size_t mFilling = 0;
  std::size_t mMostFilling = 0;
  std::size_t mMostFillingBefore = 0;
  std::chrono::steady_clock::time_point mWindowStart;
};

}  // namespace xlane
