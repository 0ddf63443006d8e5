#pragma once
// A pool of memfd blocks that a render server fills and lends to one client
// connection. Blocks stay mapped while pooled; a block comes back when the client
// releases it and is lent again for a later frame of a fitting size. Idle blocks
// above the limits are retired (unmapped and closed). Thread-safe.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "xlane/MappedRegion.h"
#include "xlane/SharedMemoryFile.h"

namespace xlane {

class BlockPool {
 public:
  struct Limits {
    std::size_t maxIdleBlocks = 16;
    std::size_t maxIdleBytes = std::size_t(512) << 20;
    std::size_t maxBlockBytes = (std::size_t(1) << 30) + (std::size_t(1) << 16);
  };

  // A block lent out: write `capacity` bytes at `data`, then send `id` (and, when
  // `firstLoan`, the descriptor) to the client.
  struct Loan {
    std::uint64_t id = 0;
    std::uint8_t* data = nullptr;
    std::size_t capacity = 0;
    int descriptor = -1;
    bool firstLoan = false;
  };

  explicit BlockPool(std::string name) : BlockPool(std::move(name), Limits{}) {}
  BlockPool(std::string name, Limits limits);

  // Lends an idle block of at least `bytes` (and at most twice that), or a new one.
  // Throws SharedMemoryError (with context) when memfd or mmap fail, or when `bytes`
  // exceeds the limit.
  Loan Acquire(std::size_t bytes);
  // Takes a lent block back; answers the identifiers of blocks retired to keep within
  // the limits (the client may unmap them). An unknown or idle identifier is ignored.
  std::vector<std::uint64_t> Return(std::uint64_t id);
  // Takes back a block whose loan never reached the client; a first loan's descriptor
  // will then go with the next loan again.
  std::vector<std::uint64_t> ReturnUndelivered(const Loan& loan);
  // Counts, for tests and benchmarks.
  std::size_t BlockCount() const;
  std::size_t IdleCount() const;
  std::uint64_t CreatedCount() const;

 private:
  struct Block {
    SharedMemoryFile file;
    MappedRegion region;
    bool lent = false;
    bool sent = false;
  };
  std::vector<std::uint64_t> TrimLocked();

  const std::string mName;
  const Limits mLimits;
  mutable std::mutex mMutex;
  std::map<std::uint64_t, std::unique_ptr<Block>> mBlocks;
  std::uint64_t mNextID = 1;
  std::uint64_t mCreated = 0;
};

}  // namespace xlane
