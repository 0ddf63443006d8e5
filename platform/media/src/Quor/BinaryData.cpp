/*
 * Copies the caller's bytes into a recycled memory block. Null data, or an allocation that yields
 * no memory, leaves the object without a block.
 */
#include "Quor/BinaryData.h"

#include <cstring>

#include "nuvcore/config/Error.h"

namespace Quor {

BinaryData::BinaryData(const void* data, std::size_t size) {
  if (data == nullptr) return;
  if (size == 0)
    nuvcore::debug::ContractViolation("(inData == NULL) || (inSize > 0)", __FILE__, "Quor::BinaryData::BinaryData",
                                      __LINE__);
  auto block = nuvcore::utility::RecycledMemory::Create();
  block->Allocate(size);
  if (!block->GetData()) return;
  std::memcpy(block->GetData(), data, size);
  mBlock = std::move(block);
}

// These are the bytes of this object itself, not of the data it refers to; unused ones stay zero.
std::array<std::uint8_t, 16> BinaryData::HandleBytes() const {
  std::array<std::uint8_t, 16> out{};
  std::memcpy(out.data(), static_cast<const void*>(this), sizeof(*this));
  return out;
}

}  // namespace Quor
