#include "linkwire/MappedRegion.h"

#include <cerrno>
#include <sys/mman.h>
#include <utility>

#include "linkwire/SharedMemoryError.h"

namespace xlane {

MappedRegion MappedRegion::Map(const SharedMemoryFile& file, bool writable) { return Map(file.Descriptor(), file.Size(), writable); }

MappedRegion MappedRegion::Map(int descriptor, std::size_t size, bool writable) {
  if (descriptor < 0) throw SharedMemoryError("mmap of a closed file", "block", size, EBADF);
  if (size == 0) return MappedRegion();
  const int protection = writable ? PROT_READ | PROT_WRITE : PROT_READ;
  void* data = ::mmap(nullptr, size, protection, MAP_SHARED, descriptor, 0);
  if (data == MAP_FAILED) throw SharedMemoryError("mmap", "block", size, errno);
  return MappedRegion(static_cast<std::uint8_t*>(data), size);
}

MappedRegion::MappedRegion(MappedRegion&& other) noexcept
    : mData(std::exchange(other.mData, nullptr)), mSize(std::exchange(other.mSize, 0)) {}

MappedRegion& MappedRegion::operator=(MappedRegion&& other) noexcept {
  if (this != &other) {
    if (mData) ::munmap(mData, mSize);
    mData = std::exchange(other.mData, nullptr);
    mSize = std::exchange(other.mSize, 0);
  }
  return *this;
}

MappedRegion::~MappedRegion() {
  if (mData) ::munmap(mData, mSize);
}

}  // namespace xlane
