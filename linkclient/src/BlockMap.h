#pragma once
// The client's view of one connection's pooled blocks: each block is mapped once,
// when its descriptor first arrives, and stays mapped until the server retires it.
// The descriptor is not kept: the mapping holds the memory, so blocks cost no
// descriptors however many the host holds. A delivered block is a BinaryReference
// that returns the block to the server's pool when its last holder lets go; a block
// that could not be mapped is returned at once as unmapped, so that the server makes
// a new one rather than lend it again without its descriptor. Thread-safe.
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "linkwire/MappedRegion.h"
#include "linkwire/MessageBodies.h"
#include "xlane/BinaryReference.h"

namespace veyra {

class BlockMap {
 public:
  // Called with a block's identifier when its last reference is gone, or when it
  // could not be taken; `mapped` tells whether this side holds a mapping of it. Any
  // thread.
  using ReturnBlock = std::function<void(std::uint64_t id, bool mapped)>;
  // Installs the return hook; call once, before the first Take.
  void SetReturnBlock(ReturnBlock returnBlock) { mReturn = std::move(returnBlock); }

  // The block a reply names, mapping it first when its descriptor came with the
  // message (checked: a sealed memfd of the block's capacity). A descriptor of -1
  // among the message's is one that did not arrive, for `lostError` (an errno).
  // Throws std::invalid_argument for a block that is unknown, or whose size exceeds
  // its mapping; xlane::SharedMemoryError when its descriptor is missing or mapping
  // fails.
  boost::shared_ptr<xlane::BinaryReference> Take(const wire::BlockReference& block, const std::vector<int>& descriptors, int lostError);
  // A block a reply names that nobody takes (no call waits for it, or its call lends
  // none): it is not mapped, and goes back to the server at once, as unmapped unless
  // this side maps it already. Its descriptor, if one came, closes with its message.
  void Refuse(const wire::BlockReference& block);
  // Forgets a block the server no longer pools.
  void Retire(std::uint64_t id);
  std::size_t MappedCount() const;

 private:
  boost::shared_ptr<xlane::BinaryReference> TakeMapped(const wire::BlockReference& block, const std::vector<int>& descriptors, int lostError);
  std::shared_ptr<const xlane::MappedRegion> MapReceived(int descriptor, std::uint64_t capacity, int lostError) const;
  bool IsMapped(std::uint64_t id) const;

  mutable std::mutex mMutex;
  std::map<std::uint64_t, std::shared_ptr<const xlane::MappedRegion>> mMappings;
  ReturnBlock mReturn;
};

}  // namespace veyra
