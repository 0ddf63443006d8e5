#include "BlockMap.h"

#include <stdexcept>

#include "nuvcore/serialization/Readers.h"

namespace veyra {
namespace {

namespace ns = nuvcore::serialization;

// A delivered block: a window onto a mapped pool block, returned when released.
class PooledBlock : public xlane::BinaryReference {
 public:
  PooledBlock(std::shared_ptr<const void> mapping, const std::uint8_t* data, std::size_t size, std::size_t blockBytes,
              std::uint64_t id, BlockMap::ReturnBlock returnBlock)
      : mMapping(std::move(mapping)), mData(data), mSize(size), mBlockBytes(blockBytes), mID(id), mReturn(std::move(returnBlock)) {}
  ~PooledBlock() override {
    if (mReturn) mReturn(mID);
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

}  // namespace

boost::shared_ptr<xlane::BinaryReference> BlockMap::Take(const ns::Variant& block, const std::vector<int>& descriptors) {
  const auto id = ns::GetIntegerInObject<std::uint64_t>(block, u8"id");
  const auto size = ns::GetIntegerInObject<std::uint64_t>(block, u8"size");
  const auto fd = ns::GetIntegerInObject<std::int64_t>(block, u8"fd", -1);
  const auto capacity = ns::GetIntegerInObject<std::uint64_t>(block, u8"capacity", 0);
  if (id == 0) {
    // A block without bytes (an audio stream past its end) needs no memory.
    static constexpr std::uint8_t kNoBytes[1] = {0};
    return boost::shared_ptr<xlane::BinaryReference>(new PooledBlock(nullptr, kNoBytes, 0, 0, 0, nullptr));
  }
  try {
    return TakeMapped(id, size, fd, capacity, descriptors);
  } catch (...) {
    // The server lent the block all the same; give it back.
    if (mReturn) mReturn(id);
    throw;
  }
}

boost::shared_ptr<xlane::BinaryReference> BlockMap::TakeMapped(std::uint64_t id, std::uint64_t size, std::int64_t fd,
                                                               std::uint64_t capacity, const std::vector<int>& descriptors) {
  std::shared_ptr<const Mapping> mapping;
  if (fd >= 0) {
    if (static_cast<std::uint64_t>(fd) >= descriptors.size()) throw std::invalid_argument("link reply names a missing descriptor");
    auto fresh = std::make_shared<Mapping>();
    // A descriptor from the server is checked before it is mapped: a memfd, sealed
    // against shrinking, of the size the reply announces.
    fresh->file = xlane::SharedMemoryFile::AdoptReceived(descriptors[static_cast<std::size_t>(fd)], static_cast<std::size_t>(capacity));
    fresh->region = xlane::MappedRegion::Map(fresh->file, false);
    mapping = fresh;
    std::lock_guard lock(mMutex);
    mMappings[id] = mapping;
  } else {
    std::lock_guard lock(mMutex);
    const auto it = mMappings.find(id);
    if (it == mMappings.end()) throw std::invalid_argument("link reply names an unknown block");
    mapping = it->second;
  }
  if (size > mapping->region.Size()) throw std::invalid_argument("link reply block is larger than its mapping");
  return boost::shared_ptr<xlane::BinaryReference>(
      new PooledBlock(mapping, mapping->region.Data(), static_cast<std::size_t>(size), mapping->region.Size(), id, mReturn));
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
