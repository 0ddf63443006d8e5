#pragma once
// The foundation's block allocator. Component reference brokers, weak counts and
// messages take their memory from here. Blocks have the alignment of plain operator
// new (kAlignment, 16 bytes on x86-64 and arm64): enough for every fundamental type,
// not for over-aligned ones; Allocated and ObjectPtr refuse those at compile time.
// Thread-safe: any thread may allocate and dispose.
#include <cstddef>
#include <cstdint>

namespace Zyl {

class Allocator {
 public:
  static constexpr std::size_t kAlignment = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

  // A block of at least `size` bytes (size 0 gives a valid one-byte block); throws
  // std::bad_alloc when no memory can be had.
  static void* Allocate(std::size_t size);
  // Returns a block from Allocate. A null pointer is ignored.
  static void Dispose(void* block);
  // Stand-in extension: blocks handed out and not yet disposed, for leak checks in tests.
  static std::int64_t LiveBlockCount();
};

}  // namespace Zyl
