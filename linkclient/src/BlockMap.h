#pragma once
// The client's view of one connection's pooled blocks: each block is mapped once,
// when its descriptor first arrives, and stays mapped until the server retires it.
// A delivered block is a BinaryReference that returns the block to the server's pool
// when its last holder lets go. Thread-safe.
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "nuvcore/serialization/Variant.h"
#include "xlane/BinaryReference.h"
#include "xlane/MappedRegion.h"
#include "xlane/SharedMemoryFile.h"

namespace veyra {

class BlockMap {
 public:
  // Called with a block's identifier when its last reference is gone. Any thread.
  using ReturnBlock = std::function<void(std::uint64_t)>;
  // Installs the return hook; call once, before the first Take.
  void SetReturnBlock(ReturnBlock returnBlock) { mReturn = std::move(returnBlock); }

  // The block a reply names ({"id", "size", "fd", "capacity"}), mapping it first when
  // its descriptor came with the message (checked: a sealed memfd of "capacity" bytes). Throws std::invalid_argument for a block that is
  // unknown, or whose size exceeds its mapping; xlane::SharedMemoryError when mapping fails.
  boost::shared_ptr<xlane::BinaryReference> Take(const nuvcore::serialization::Variant& block, const std::vector<int>& descriptors);
  // Forgets a block the server no longer pools.
  void Retire(std::uint64_t id);
  std::size_t MappedCount() const;

 private:
  boost::shared_ptr<xlane::BinaryReference> TakeMapped(std::uint64_t id, std::uint64_t size, std::int64_t fd, std::uint64_t capacity,
                                                       const std::vector<int>& descriptors);
  struct Mapping {
    xlane::SharedMemoryFile file;
    xlane::MappedRegion region;
  };
  mutable std::mutex mMutex;
  std::map<std::uint64_t, std::shared_ptr<const Mapping>> mMappings;
  ReturnBlock mReturn;
};

}  // namespace veyra
