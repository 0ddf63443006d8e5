#pragma once
// A shared mapping of a whole SharedMemoryFile. Move-only; unmaps when destroyed. It
// needs no descriptor once made: the file's descriptor may be closed. The bytes may
// be read from any thread; writing is the owner's business.
#include <cstddef>
#include <cstdint>

#include "linkwire/SharedMemoryFile.h"

namespace xlane {

class MappedRegion {
 public:
  // Maps the file, read-write or read-only. Throws SharedMemoryError with context.
  static MappedRegion Map(const SharedMemoryFile& file, bool writable);
  // Maps `size` bytes of the file that `descriptor` names (which stays the caller's).
  static MappedRegion Map(int descriptor, std::size_t size, bool writable);

  MappedRegion() = default;
  MappedRegion(MappedRegion&& other) noexcept;
  MappedRegion& operator=(MappedRegion&& other) noexcept;
  MappedRegion(const MappedRegion&) = delete;
  MappedRegion& operator=(const MappedRegion&) = delete;
  ~MappedRegion();

  std::uint8_t* Data() const { return mData; }
  std::size_t Size() const { return mSize; }
  bool IsValid() const { return mData != nullptr; }

 private:
  MappedRegion(std::uint8_t* data, std::size_t size) : mData(data), mSize(size) {}
  std::uint8_t* mData = nullptr;
  std::size_t mSize = 0;
};

}  // namespace xlane
