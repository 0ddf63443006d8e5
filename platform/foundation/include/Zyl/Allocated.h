#pragma once
// Gives T class-specific operator new and delete over Zyl::Allocator, so that objects
// made with `new T` (for example message clones) take memory from the foundation's
// allocator and return it there. T may be aligned to Allocator::kAlignment at most.
// Any thread.
#include <cstddef>

#include "Zyl/Allocator.h"

namespace Zyl {

template <class T>
struct Allocated {
  static void* operator new(std::size_t size) {
    // Checked here, where T is complete (it is not yet where it names Allocated<T> as a base).
    static_assert(alignof(T) <= Allocator::kAlignment, "Zyl::Allocator blocks are not aligned enough for T");
    return Allocator::Allocate(size);
  }
  static void operator delete(void* block) { Allocator::Dispose(block); }
};

}  // namespace Zyl
