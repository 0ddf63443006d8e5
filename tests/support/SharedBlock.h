#pragma once
// A BinaryReference over its own memfd mapping: a block that stands alone (not from a
// pool), for tests that need a real shared-memory block where the link client would
// deliver a pooled one. Its descriptor is closed once it is mapped. GetData, GetSize,
// ReleaseData: any thread.
#include <boost/shared_ptr.hpp>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "linkwire/MappedRegion.h"
#include "linkwire/SharedMemoryFile.h"
#include "xlane/BinaryReference.h"

namespace testblocks {

class SharedBlock : public xlane::BinaryReference {
 public:
  // A zero-filled block of `size` bytes (size 0 gives a valid block without data).
  // Throws xlane::SharedMemoryError.
  static boost::shared_ptr<SharedBlock> Create(std::string_view name, std::size_t size) {
    xlane::MappedRegion region = xlane::MappedRegion::Map(xlane::SharedMemoryFile::Create(name, size), true);
    return boost::shared_ptr<SharedBlock>(new SharedBlock(std::move(region), size));
  }

  const std::uint8_t* GetData() override { return mRegion.Data(); }
  std::size_t GetSize() const override { return mSize; }
  void ReleaseData(const std::uint8_t*) override {}
  std::size_t GetBlockBytes() const override { return mRegion.Size(); }

  // Writable bytes, for whoever fills the block before handing it out.
  std::uint8_t* MutableData() { return mRegion.Data(); }

 private:
  SharedBlock(xlane::MappedRegion region, std::size_t size) : mRegion(std::move(region)), mSize(size) {}
  xlane::MappedRegion mRegion;
  std::size_t mSize;
};

}  // namespace testblocks
