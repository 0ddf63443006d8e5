#pragma once
// A pool of memfd blocks that a render server fills and lends to a client: to one
// connection, or to every connection of one socket (the clips of one host process),
// each a Borrower whose blocks lent and not yet back are counted. Blocks stay mapped while pooled; a block's descriptor is closed once it
// has gone to the client with the block's first delivered loan, so delivered blocks
// hold no descriptor. A block comes back when the client releases it (Return) or,
// when its loan never reached the client, when the loan is dropped; it is lent again
// for a later frame of a fitting size. A block the client could not map (Discard) is
// closed instead: its descriptor cannot be sent again, so a later loan makes a new
// one. Idle blocks count against an IdleBlockBudget, which may be shared by the pools
// of every connection of a process; idle blocks the budget lets go of, or that the pool is told to give back
// (RetireIdle), are retired (unmapped and closed) and announced through the retire
// hook, so the client may unmap them too. Blocks are whole pages, at least one, so a
// small frame takes a small block. Thread-safe; a new block's memfd and mapping are
// made outside the pool's mutex, so one slow creation never stalls other lenders.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "linkwire/BlockLoan.h"
#include "linkwire/IdleBlockBudget.h"

namespace xlane {

class BlockPoolState;

// What a pool may have lent at once, over all its borrowers: blocks lent and not given
// back yet (delivered, or being filled). A loan beyond them throws SharedMemoryError
// (a shortage, ENOBUFS, so that its call answers kConnectionStatus_OutOfResources and
// the client can give blocks back).
struct LentBlockLimits {
  std::size_t maxBlocks = std::size_t(-1);
  std::size_t maxBytes = std::size_t(-1);
};

class BlockPool {
 public:
  // The largest block: 1 GiB of pixels and room for a header.
  static constexpr std::size_t kMaxBlockBytes = (std::size_t(1) << 30) + (std::size_t(1) << 16);
  struct Limits {
    // The idle limits of a pool with a budget of its own.
    std::size_t maxIdleBlocks = IdleBlockBudget::Limits{}.maxIdleBlocks;
    std::size_t maxIdleBytes = IdleBlockBudget::Limits{}.maxIdleBytes;
    std::size_t maxBlockBytes = kMaxBlockBytes;
  };
  // Called with the identifiers of retired blocks, after the pool's lock is released,
  // on the thread that retired them (one returning, lending or giving back blocks of
  // any pool of the budget). Must not throw.
  using RetireHook = std::function<void(const std::vector<std::uint64_t>&)>;

  // One of the connections a pool lends to: the blocks lent to it that have not come
  // back (returned, given back unsent or discarded). Thread-safe.
  class Borrower {
   public:
    std::size_t Lent() const { return mLent.load(std::memory_order_relaxed); }

   private:
    friend class BlockPool;
    friend class BlockPoolState;
    std::atomic<std::size_t> mLent{0};
  };

  explicit BlockPool(std::string name) : BlockPool(std::move(name), Limits{}) {}
  // A pool with an idle budget of its own, of limits.maxIdleBlocks and maxIdleBytes.
  BlockPool(std::string name, Limits limits, RetireHook onRetire = {});
  // A pool whose idle blocks count against `budget`, shared with other pools.
  BlockPool(std::string name, std::shared_ptr<IdleBlockBudget> budget, RetireHook onRetire = {},
            std::size_t maxBlockBytes = kMaxBlockBytes);
  // Loans still out keep the pool's blocks alive; they go back to nobody.
  ~BlockPool() = default;
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;

  // Lends an idle block of at least `bytes` (and at most twice that), or a new one.
  // When a new block cannot be had (memfd or mmap fail: descriptors, mappings or
  // memory ran short), it takes any idle block of this pool that is large enough, or
  // else retires every idle block of the budget and tries once more. Throws
  // SharedMemoryError (with context) when that fails too, when `bytes` exceeds the
  // limit, or when the loan would pass `limits`; nothing is lent then.
  // The block counts as lent to `borrower`, when given, until it comes back; the loan
  // must keep what the pool has lent within `limits`.
  BlockLoan Lend(std::size_t bytes, const std::shared_ptr<Borrower>& borrower = nullptr, const LentBlockLimits& limits = {});
  // Takes back a block the client released. An unknown or idle identifier is ignored.
  void Return(std::uint64_t id);
  // Takes back a block the client released without holding a mapping of it (its
  // descriptor did not arrive, or mapping it failed) and closes it. An unknown
  // identifier is ignored.
  void Discard(std::uint64_t id);
  // Retires every idle block of this pool (the client let go of what it had cached);
  // answers how many went.
  std::size_t RetireIdle();
  // The bytes a block lent for `bytes` has: whole pages, at least one.
  static std::size_t BlockBytesFor(std::size_t bytes);
  // Counts, for tests and benchmarks.
  std::size_t BlockCount() const;
  std::size_t IdleCount() const;
  std::size_t IdleBytes() const;
  std::uint64_t CreatedCount() const;
  // What is lent now, over every borrower.
  std::size_t LentCount() const;
  std::size_t LentBytes() const;

 private:
  // An idle block that fits (within twice `bytes`, or any large enough), or no loan.
  BlockLoan LendIdle(std::size_t bytes, bool anyLarger, const std::shared_ptr<Borrower>& borrower, const LentBlockLimits& limits);
  BlockLoan LendNew(std::size_t bytes, const std::shared_ptr<Borrower>& borrower, const LentBlockLimits& limits);

  std::shared_ptr<BlockPoolState> mState;
};

}  // namespace xlane
