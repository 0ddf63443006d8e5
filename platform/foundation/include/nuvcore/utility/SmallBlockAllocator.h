#pragma once
// The host's small-block allocator. This stand-in forwards to the global heap;
// containers that the host passes across the boundary are spelled with it.
#include <cstddef>
#include <map>
#include <memory>
#include <new>
#include <vector>

namespace nuvcore::utility {

struct SmallBlockAllocator {
  template <class T>
  struct Allocator {
    using value_type = T;
    Allocator() noexcept = default;
    template <class U>
    Allocator(const Allocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return std::allocator<T>{}.allocate(n); }
    void deallocate(T* p, std::size_t n) noexcept { std::allocator<T>{}.deallocate(p, n); }
    template <class U>
    bool operator==(const Allocator<U>&) const noexcept { return true; }
  };

  template <class T>
  using vector = std::vector<T, Allocator<T>>;

  template <class K, class V, class Compare = std::less<K>>
  using map = std::map<K, V, Compare, Allocator<std::pair<const K, V>>>;
};

}  // namespace nuvcore::utility
