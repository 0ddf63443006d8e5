#pragma once
// An anonymous shared-memory file (memfd) of a fixed size. Move-only; closes its
// descriptor when destroyed. A mapping of the file keeps its memory after the
// descriptor is closed, so a block that is mapped needs no descriptor kept open.
// Not thread-safe for moving; Descriptor and Size are.
#include <cstddef>
#include <string_view>

#include "linkwire/UniqueFd.h"

namespace xlane {

class SharedMemoryFile {
 public:
  // A new memfd of `size` bytes (zero-filled), sealed against shrinking and growing.
  // Throws SharedMemoryError with context.
  static SharedMemoryFile Create(std::string_view name, std::size_t size);
  // Checks a descriptor that came from another process before it is mapped: a memfd
  // sealed against shrinking, of exactly `announcedSize` bytes. Throws
  // SharedMemoryError naming the check that failed.
  static void CheckReceived(int descriptor, std::size_t announcedSize);
  // Takes a duplicate of a descriptor received from elsewhere (the caller keeps its
  // own). Its size is read from the file. Throws SharedMemoryError.
  static SharedMemoryFile DuplicateOf(int descriptor);

  SharedMemoryFile() = default;
  SharedMemoryFile(SharedMemoryFile&& other) noexcept;
  SharedMemoryFile& operator=(SharedMemoryFile&& other) noexcept;
  SharedMemoryFile(const SharedMemoryFile&) = delete;
  SharedMemoryFile& operator=(const SharedMemoryFile&) = delete;
  ~SharedMemoryFile() = default;

  int Descriptor() const { return mDescriptor.Get(); }
  std::size_t Size() const { return mSize; }
  bool IsValid() const { return mDescriptor.IsValid(); }

 private:
  SharedMemoryFile(veyra::wire::UniqueFd descriptor, std::size_t size) : mDescriptor(std::move(descriptor)), mSize(size) {}
  veyra::wire::UniqueFd mDescriptor;
  std::size_t mSize = 0;
};

}  // namespace xlane
