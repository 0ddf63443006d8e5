#pragma once
// What a BlockPool and its loans share: the blocks and their lending state. Loans hold
// it, so a loan dropped after its pool still finds its block. Thread-safe.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "xlane/BlockPool.h"
#include "xlane/MappedRegion.h"
#include "xlane/SharedMemoryFile.h"

namespace xlane {

class BlockPoolState {
 public:
  struct Block {
    SharedMemoryFile file;
    MappedRegion region;
    bool lent = false;
    bool sent = false;  // the client was sent its descriptor
    std::uint64_t id = 0;  // filled in when retired
  };

  BlockPoolState(std::string name, BlockPool::Limits limits, BlockPool::RetireHook onRetire)
      : name(std::move(name)), limits(limits), onRetire(std::move(onRetire)) {}

  // Marks a lent block idle; `undelivered` also forgets that its descriptor was sent
  // when this was its first loan. Announces what had to be retired.
  void TakeBack(std::uint64_t id, bool undelivered, bool firstLoan);

  const std::string name;
  const BlockPool::Limits limits;
  const BlockPool::RetireHook onRetire;
  mutable std::mutex mutex;
  // Lives until retired (idle above the limits) or until the pool and its last loan go.
  std::map<std::uint64_t, std::unique_ptr<Block>> blocks;
  std::uint64_t nextID = 1;
  std::uint64_t created = 0;

 private:
  // Takes the idle blocks above the limits out of the map; the caller closes them.
  std::vector<std::unique_ptr<Block>> TrimLocked();
};

}  // namespace xlane
