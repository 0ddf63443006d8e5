/*
 * Maps a whole shared memory file into this process and unmaps it when the owning region goes. A
 * region has one owner: a move leaves the source empty, so each mapping is released once.
 */
#include "xlane/MappedRegion.h"

#include <cerrno>
#include <sys/mman.h>
#include <utility>

#include "xlane/SharedMemoryError.h"

namespace xlane {

MappedRegion MappedRegion::Map(const SharedMemoryFile& file, bool writable) {
  if (!file.IsValid()) throw SharedMemoryError("mmap of a closed file", "block", file.Size(), EBADF);
  // mmap refuses a length of 0, so an empty file gives an empty region instead of an error.
  if (file.Size() == 0) return MappedRegion();
  const int protection = writable ? PROT_READ | PROT_WRITE : PROT_READ;
  // MAP_SHARED makes writes visible through other mappings of the file.
  void* data = ::mmap(nullptr, file.Size(), protection, MAP_SHARED, file.Descriptor(), 0);
  if (data == MAP_FAILED) throw SharedMemoryError("mmap", "block", file.Size(), errno);
  return MappedRegion(static_cast<std::uint8_t*>(data), file.Size());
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
