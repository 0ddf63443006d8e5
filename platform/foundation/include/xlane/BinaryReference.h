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
};

}  // namespace xlane
