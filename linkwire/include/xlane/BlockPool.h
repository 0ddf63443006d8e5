#pragma once
// A pool of memfd blocks that a render server fills and lends to one client
// connection. Blocks stay mapped while pooled; a block comes back when the client
// releases it (Return) or, when its loan never reached the client, when the loan is
// dropped; it is lent again for a later frame of a fitting size. Idle blocks above the
// limits are retired (unmapped and closed) and announced through the retire hook, so
// the client may unmap them too. Thread-safe; a new block's memfd and mapping are made
// outside the pool's mutex, so one slow creation never stalls other lenders.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "xlane/BlockLoan.h"

namespace xlane {

class BlockPoolState;

class BlockPool {
 public:
  struct Limits {
    std::size_t maxIdleBlocks = 16;
    std::size_t maxIdleBytes = std::size_t(512) << 20;
    std::size_t maxBlockBytes = (std::size_t(1) << 30) + (std::size_t(1) << 16);
  };
  // Called with the identifiers of retired blocks, after the pool's lock is released,
  // on the thread that returned a block. Must not throw.
  using RetireHook = std::function<void(const std::vector<std::uint64_t>&)>;

  explicit BlockPool(std::string name) : BlockPool(std::move(name), Limits{}) {}
  BlockPool(std::string name, Limits limits, RetireHook onRetire = {});
  // Loans still out keep the pool's blocks alive; they go back to nobody.
  ~BlockPool() = default;
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;

  // Lends an idle block of at least `bytes` (and at most twice that), or a new one.
  // Throws SharedMemoryError (with context) when memfd or mmap fail, or when `bytes`
  // exceeds the limit; nothing is lent then.
  BlockLoan Lend(std::size_t bytes);
  // Takes back a block the client released. An unknown or idle identifier is ignored.
  void Return(std::uint64_t id);
  // Counts, for tests and benchmarks.
  std::size_t BlockCount() const;
  std::size_t IdleCount() const;
  std::uint64_t CreatedCount() const;

 private:
  std::shared_ptr<BlockPoolState> mState;
};

}  // namespace xlane
