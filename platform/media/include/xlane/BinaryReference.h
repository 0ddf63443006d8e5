#pragma once
// A block of bytes that a render server filled in shared memory. The link client
// implements it; hosts read it. GetData may be called from any thread; ReleaseData
// ends the access that GetData began (the block itself lives while referenced).
#include <cstddef>
#include <cstdint>

namespace xlane {

class BinaryReference {
 public:
  virtual ~BinaryReference() = default;
  virtual const std::uint8_t* GetData() = 0;
  virtual std::size_t GetSize() const = 0;
  virtual void ReleaseData(const std::uint8_t* data) = 0;
  // The bytes of shared memory that the reference keeps: its whole block, which may be
  // larger than GetSize() (a block is whole pages, and may have been made for a larger
  // frame). Stand-in extension: a host that accounts memory counts this.
  virtual std::size_t GetBlockBytes() const { return GetSize(); }
};

}  // namespace xlane
