#pragma once
// A shared, reference-counted byte block. Copies share the block. The handle is
// exactly one shared pointer (16 bytes), so its bytes identify the block it refers to.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "nuvcore/utility/RecycledMemory.h"

namespace Quor {

class BinaryData {
 public:
  BinaryData() = default;
  // Copies the bytes into a new block. A null pointer gives a value without data;
  // a non-null pointer with size 0 is an input contract violation.
  BinaryData(const void* data, std::size_t size);

  // Data pointer and size of the shared block; null and 0 when there is none.
  const std::uint8_t* GetData() const { return mBlock ? mBlock->GetData() : nullptr; }
  std::size_t GetSize() const { return mBlock ? mBlock->GetSize() : 0; }
  // True when there is a block with a data pointer and a non-zero size.
  bool HasData() const { return GetData() != nullptr && GetSize() > 0; }
  // The handle's own 16 bytes as they lie in memory.
  std::array<std::uint8_t, 16> HandleBytes() const;

  friend bool operator==(const BinaryData& a, const BinaryData& b) { return a.mBlock == b.mBlock; }

 private:
  std::shared_ptr<nuvcore::utility::RecycledMemory> mBlock;
};
static_assert(sizeof(BinaryData) == 16);

}  // namespace Quor
