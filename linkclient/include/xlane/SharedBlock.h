#pragma once
// A BinaryReference over its own memfd mapping: a block that stands alone (not from a
// pool). Its descriptor is closed once it is mapped. For tests and tools that need a real shared-memory block; the link
// client delivers pooled blocks instead. GetData, GetSize, ReleaseData: any thread.
#include <boost/shared_ptr.hpp>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "xlane/BinaryReference.h"
#include "xlane/MappedRegion.h"

namespace xlane {

class SharedBlock : public BinaryReference {
 public:
  // A zero-filled block of `size` bytes (size 0 gives a valid block without data).
  // Throws SharedMemoryError.
  static boost::shared_ptr<SharedBlock> Create(std::string_view name, std::size_t size);

  const std::uint8_t* GetData() override { return mRegion.Data(); }
  std::size_t GetSize() const override { return mSize; }
  void ReleaseData(const std::uint8_t*) override {}
  std::size_t GetBlockBytes() const override { return mRegion.Size(); }

  // Writable bytes, for whoever fills the block before handing it out.
  std::uint8_t* MutableData() { return mRegion.Data(); }

 private:
  SharedBlock(MappedRegion region, std::size_t size) : mRegion(std::move(region)), mSize(size) {}
  MappedRegion mRegion;
  std::size_t mSize;
};

}  // namespace xlane
