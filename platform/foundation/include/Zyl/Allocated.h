#pragma once
// Gives T class-specific operator new and delete over Zyl::Allocator, so that objects
// made with `new T` (for example message clones) take memory from the foundation's
// allocator and return it there. Any thread.
#include <cstddef>

#include "Zyl/Allocator.h"

namespace Zyl {

template <class T>
struct Allocated {
  static void* operator new(std::size_t size) { return Allocator::Allocate(size); }
  static void operator delete(void* block) { Allocator::Dispose(block); }
};

}  // namespace Zyl
