#pragma once
// What a BlockPool and its loans share: the blocks and their lending state. Loans hold
// it, so a loan dropped after its pool still finds its block. Thread-safe; the pool's
// lock is taken before the idle budget's, never after.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "linkwire/BlockPool.h"
#include "linkwire/IdleBlockBudget.h"
#include "linkwire/MappedRegion.h"
#include "linkwire/SharedMemoryFile.h"

namespace xlane {

class BlockPoolState : public std::enable_shared_from_this<BlockPoolState> {
 public:
  struct Block {
    // Open until the block's descriptor has gone to the client; the mapping keeps the
    // memory, so a delivered block holds no descriptor.
    SharedMemoryFile file;
    MappedRegion region;
    bool lent = false;
    bool sent = false;           // the client was sent its descriptor
    std::shared_ptr<BlockPool::Borrower> borrower;  // while lent, when the loan named one
    std::uint64_t idleStamp = 0;  // the budget's stamp of the time it last went idle
    std::size_t Capacity() const { return region.Size(); }
  };

  BlockPoolState(std::string name, std::size_t maxBlockBytes, std::shared_ptr<IdleBlockBudget> budget,
                 BlockPool::RetireHook onRetire)
      : name(std::move(name)), maxBlockBytes(maxBlockBytes), budget(std::move(budget)), onRetire(std::move(onRetire)) {}
  ~BlockPoolState() { budget->ForgetPool(this); }

  // Marks a lent block idle; `undelivered` also forgets that its descriptor was sent
  // when this was its first loan. Retires what the budget let go of.
  void TakeBack(std::uint64_t id, bool undelivered, bool firstLoan);
  // The reply that names a lent block reached the client; a first loan's descriptor
  // is closed now.
  void Delivered(std::uint64_t id, bool firstLoan);
  // Forgets a block (lent or idle) and closes it, unannounced; unknown identifiers are
  // ignored.
  void Drop(std::uint64_t id);
  // Retires the block if it is idle and, for a stamp other than 0, has been since that
  // stamp; announces it. Answers whether it went.
  bool RetireIfIdle(std::uint64_t id, std::uint64_t stamp);
  // Retires every idle block of this pool and announces them; answers how many went.
  std::size_t RetireAllIdle();
  // Takes an idle block out of `idle`. Caller holds the lock.
  void ForgetIdleLocked(std::uint64_t id, const Block& block);
  // Counts a loan of `bytes` against `limits`; why it may not be, or nothing. Caller
  // holds the lock.
  std::optional<std::string> ChargeLentLocked(std::size_t bytes, const LentBlockLimits& limits);
  void UnchargeLentLocked(std::size_t bytes);
  // Marks a block lent to `borrower` (may be null), its loan counted already. Caller
  // holds the lock.
  static void LendLocked(Block& block, const std::shared_ptr<BlockPool::Borrower>& borrower);
  // Marks a lent block back from its borrower and uncounts it. Caller holds the lock.
  void BackLocked(Block& block);

  const std::string name;
  const std::size_t maxBlockBytes;
  const std::shared_ptr<IdleBlockBudget> budget;
  const BlockPool::RetireHook onRetire;
  mutable std::mutex mutex;
  // Lives until retired (idle when the budget lets it go, or when the pool is told to
  // give its idle blocks back) or until the pool and its last loan go.
  std::map<std::uint64_t, std::unique_ptr<Block>> blocks;
  // The idle blocks by capacity, so that a loan finds the smallest that fits without
  // going through the lent ones: a host cache may hold thousands of blocks lent.
  std::multimap<std::size_t, std::uint64_t> idle;
  std::uint64_t nextID = 1;
  std::uint64_t created = 0;
  // Blocks lent (and being made to be lent), and their bytes, over every borrower.
  std::size_t lentBlocks = 0;
  std::size_t lentBytes = 0;

 private:
  // Closes the blocks (unmapping is a system call: never under the lock) and announces them.
  void Announce(std::vector<std::unique_ptr<Block>> retired, const std::vector<std::uint64_t>& ids);
};

}  // namespace xlane
