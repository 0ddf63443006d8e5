#include "BlockMap.h"

#include <atomic>
#include <cerrno>
#include <stdexcept>
#include <utility>

#include "FaultRegistry.h"
#include "linkwire/SharedMemoryError.h"
#include "linkwire/SharedMemoryFile.h"

namespace veyra {
namespace {

// A delivered block: a window onto a mapped pool block, returned when released.
class PooledBlock : public xlane::BinaryReference {
 public:
  PooledBlock(std::shared_ptr<const void> mapping, const std::uint8_t* data, std::size_t size, std::size_t blockBytes,
              std::uint64_t id, BlockMap::ReturnBlock returnBlock)
      : mMapping(std::move(mapping)), mData(data), mSize(size), mBlockBytes(blockBytes), mID(id), mReturn(std::move(returnBlock)) {}
  ~PooledBlock() override {
    if (mReturn) mReturn(mID, true);
  }
  const std::uint8_t* GetData() override { return mData; }
  std::size_t GetSize() const override { return mSize; }
  void ReleaseData(const std::uint8_t*) override {}
  std::size_t GetBlockBytes() const override { return mBlockBytes; }

 private:
  std::shared_ptr<const void> mMapping;
  const std::uint8_t* mData;
  std::size_t mSize;
  std::size_t mBlockBytes;  // the whole mapped block, which the frame keeps
  std::uint64_t mID;
  BlockMap::ReturnBlock mReturn;
};

// A block's mapping, counted while it lives: the blocks this process holds mapped.
class CountedMapping {
 public:
  explicit CountedMapping(xlane::MappedRegion region) : mRegion(std::move(region)) { ++sLive; }
  ~CountedMapping() { --sLive; }
  CountedMapping(const CountedMapping&) = delete;
  CountedMapping& operator=(const CountedMapping&) = delete;
  const xlane::MappedRegion& Region() const { return mRegion; }
  static std::size_t Live() { return sLive.load(); }

 private:
  static inline std::atomic<std::size_t> sLive{0};
  xlane::MappedRegion mRegion;
};

}  // namespace

boost::shared_ptr<xlane::BinaryReference> BlockMap::Take(const wire::BlockReference& block, const std::vector<int>& descriptors, int lostError) {
  if (block.id == 0) {
    // A block without bytes (an audio stream past its end) needs no memory.
    static constexpr std::uint8_t kNoBytes[1] = {0};
    return boost::shared_ptr<xlane::BinaryReference>(new PooledBlock(nullptr, kNoBytes, 0, 0, 0, nullptr));
  }
  try {
    return TakeMapped(block, descriptors, lostError);
  } catch (...) {
    // The server lent the block all the same; give it back, saying whether it was
    // mapped here, so that a block this side cannot see is not lent to it again.
    if (mReturn) mReturn(block.id, IsMapped(block.id));
    throw;
  }
}

boost::shared_ptr<xlane::BinaryReference> BlockMap::TakeMapped(const wire::BlockReference& block, const std::vector<int>& descriptors,
                                                               int lostError) {
  const auto [id, size, fd, capacity] = block;
  std::shared_ptr<const xlane::MappedRegion> mapping;
  if (fd >= 0) {
    if (static_cast<std::uint64_t>(fd) >= descriptors.size()) throw std::invalid_argument("link reply names a missing descriptor");
    mapping = MapReceived(descriptors[static_cast<std::size_t>(fd)], capacity, lostError);
    std::lock_guard lock(mMutex);
    mMappings[id] = mapping;
  } else {
    std::lock_guard lock(mMutex);
    const auto it = mMappings.find(id);
    if (it == mMappings.end()) throw std::invalid_argument("link reply names an unknown block");
    mapping = it->second;
  }
  if (size > mapping->Size()) throw std::invalid_argument("link reply block is larger than its mapping");
  return boost::shared_ptr<xlane::BinaryReference>(
      new PooledBlock(mapping, mapping->Data(), static_cast<std::size_t>(size), mapping->Size(), id, mReturn));
}

std::shared_ptr<const xlane::MappedRegion> BlockMap::MapReceived(int descriptor, std::uint64_t capacity, int lostError) const {
  const auto bytes = static_cast<std::size_t>(capacity);
  if (descriptor < 0) throw xlane::SharedMemoryError("receiving its descriptor", "received block", bytes, lostError != 0 ? lostError : EBADF);
  if (const int injected = TakeBlockMappingFault(CountedMapping::Live()))
    throw xlane::SharedMemoryError("mmap", "received block", bytes, injected);
  // A descriptor from the server is checked before it is mapped: a memfd, sealed
  // against shrinking, of the size the reply announces. The descriptor is not kept:
  // the mapping alone keeps the block.
  xlane::SharedMemoryFile::CheckReceived(descriptor, bytes);
  const auto counted = std::make_shared<const CountedMapping>(xlane::MappedRegion::Map(descriptor, bytes, false));
  return std::shared_ptr<const xlane::MappedRegion>(counted, &counted->Region());
}

bool BlockMap::IsMapped(std::uint64_t id) const {
  std::lock_guard lock(mMutex);
  return mMappings.count(id) != 0;
}

void BlockMap::Refuse(const wire::BlockReference& block) {
  // A block without bytes holds nothing on the server.
  if (block.id == 0 || !mReturn) return;
  mReturn(block.id, IsMapped(block.id));
}

void BlockMap::Retire(std::uint64_t id) {
  std::lock_guard lock(mMutex);
  mMappings.erase(id);
}

std::size_t BlockMap::MappedCount() const {
  std::lock_guard lock(mMutex);
  return mMappings.size();
}

}  // namespace veyra
