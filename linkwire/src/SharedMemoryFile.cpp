/*
 * Creates, checks and duplicates the memfd files that carry shared-memory blocks. A sender sizes a
 * new file and then seals its size; a receiver can check a descriptor's seals and size before
 * relying on the announced length. The object owns its descriptor through UniqueFd, and failures
 * surface as SharedMemoryError.
 */
#include "linkwire/SharedMemoryFile.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "linkwire/SharedMemoryError.h"

namespace xlane {

SharedMemoryFile SharedMemoryFile::Create(std::string_view name, std::size_t size) {
  const std::string text(name);
  const int descriptor = ::memfd_create(text.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (descriptor < 0) throw SharedMemoryError("memfd_create", name, size, errno);
  // Ownership passes to the file object at once, so the throws below close the descriptor.
  SharedMemoryFile file(veyra::wire::UniqueFd(descriptor), size);
  // Sizing must come before sealing, because F_SEAL_GROW would make this ftruncate fail.
  if (size > 0 && ::ftruncate(descriptor, static_cast<off_t>(size)) != 0) throw SharedMemoryError("ftruncate", name, size, errno);
  // A receiver maps the whole file; a file that could shrink under its mapping would
  // turn its reads into SIGBUS.
  if (::fcntl(descriptor, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0)
    throw SharedMemoryError("sealing (F_ADD_SEALS)", name, size, errno);
  return file;
}

// Leaves the descriptor open and owned by the caller, whether it returns or throws.
void SharedMemoryFile::CheckReceived(int descriptor, std::size_t announcedSize) {
  const int seals = ::fcntl(descriptor, F_GET_SEALS);
  if (seals < 0) throw SharedMemoryError("checking a received block (not a memfd)", "received block", announcedSize, errno);
  if (!(seals & F_SEAL_SHRINK)) throw SharedMemoryError("checking a received block (not sealed against shrinking)", "received block", announcedSize, EPERM);
  struct stat info {};
  if (::fstat(descriptor, &info) != 0) throw SharedMemoryError("fstat", "received block", announcedSize, errno);
  // The size must match exactly: a file of 4096 bytes announced as 4000 is refused too.
  if (static_cast<std::uint64_t>(info.st_size) != announcedSize)
    throw SharedMemoryError("checking a received block (its size is " + std::to_string(info.st_size) + " bytes, not the announced)",
                            "received block", announcedSize, EINVAL);
}

SharedMemoryFile SharedMemoryFile::DuplicateOf(int descriptor) {
  struct stat info {};
  if (::fstat(descriptor, &info) != 0) throw SharedMemoryError("fstat", "received block", 0, errno);
  // The copy has its own lifetime, so the caller may close its descriptor afterwards; both refer
  // to the same memory.
  const int copy = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) throw SharedMemoryError("dup", "received block", static_cast<std::size_t>(info.st_size), errno);
  return SharedMemoryFile(veyra::wire::UniqueFd(copy), static_cast<std::size_t>(info.st_size));
}

// Zeroing the source's size keeps a moved-from object from reporting bytes it no longer holds.
SharedMemoryFile::SharedMemoryFile(SharedMemoryFile&& other) noexcept
    : mDescriptor(std::move(other.mDescriptor)), mSize(std::exchange(other.mSize, 0)) {}

SharedMemoryFile& SharedMemoryFile::operator=(SharedMemoryFile&& other) noexcept {
  if (this != &other) {
    mDescriptor = std::move(other.mDescriptor);
    mSize = std::exchange(other.mSize, 0);
  }
  return *this;
}

}  // namespace xlane
