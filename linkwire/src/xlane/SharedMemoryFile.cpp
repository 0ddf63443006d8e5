/*
 * Owns the descriptor of a shared memory file together with its size. Create makes a new file,
 * DuplicateOf takes its own descriptor for an existing one, and the destructor closes whichever is
 * held.
 */
#include "xlane/SharedMemoryFile.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "xlane/SharedMemoryError.h"

namespace xlane {

SharedMemoryFile SharedMemoryFile::Create(std::string_view name, std::size_t size) {
  // Copied because memfd_create needs a terminated string, which a string_view does not promise.
  const std::string text(name);
  const int descriptor = ::memfd_create(text.c_str(), MFD_CLOEXEC);
  if (descriptor < 0) throw SharedMemoryError("memfd_create", name, size, errno);
  // Owned before it is sized, so the descriptor is closed if ftruncate fails.
  SharedMemoryFile file(descriptor, size);
  if (size > 0 && ::ftruncate(descriptor, static_cast<off_t>(size)) != 0) throw SharedMemoryError("ftruncate", name, size, errno);
  return file;
}

SharedMemoryFile SharedMemoryFile::DuplicateOf(int descriptor) {
  struct stat info {};
  if (::fstat(descriptor, &info) != 0) throw SharedMemoryError("fstat", "received block", 0, errno);
  // The copy refers to the same memory, while the caller still owns and closes the descriptor
  // passed in.
  const int copy = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) throw SharedMemoryError("dup", "received block", static_cast<std::size_t>(info.st_size), errno);
  return SharedMemoryFile(copy, static_cast<std::size_t>(info.st_size));
}

SharedMemoryFile::SharedMemoryFile(SharedMemoryFile&& other) noexcept
    : mDescriptor(std::exchange(other.mDescriptor, -1)), mSize(std::exchange(other.mSize, 0)) {}

SharedMemoryFile& SharedMemoryFile::operator=(SharedMemoryFile&& other) noexcept {
  if (this != &other) {
    // 0 is a valid descriptor, so -1 marks an empty file.
    if (mDescriptor >= 0) ::close(mDescriptor);
    mDescriptor = std::exchange(other.mDescriptor, -1);
    mSize = std::exchange(other.mSize, 0);
  }
  return *this;
}

SharedMemoryFile::~SharedMemoryFile() {
  if (mDescriptor >= 0) ::close(mDescriptor);
}

}  // namespace xlane
