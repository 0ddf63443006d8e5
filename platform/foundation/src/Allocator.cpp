/*
 * Takes blocks from the global heap and keeps a process-wide count of those not yet disposed.
 */
#include "Zyl/Allocator.h"

#include <atomic>
#include <new>

namespace Zyl {
namespace {

std::atomic<std::int64_t> gLiveBlocks{0};

}  // namespace

void* Allocator::Allocate(std::size_t size) {
  // A request for 0 bytes takes 1, so it still yields a block that counts as live until disposed.
  void* block = ::operator new(size == 0 ? 1 : size);
  gLiveBlocks.fetch_add(1, std::memory_order_relaxed);
  return block;
}

void Allocator::Dispose(void* block) {
  if (!block) return;
  ::operator delete(block);
  gLiveBlocks.fetch_sub(1, std::memory_order_relaxed);
}

std::int64_t Allocator::LiveBlockCount() { return gLiveBlocks.load(std::memory_order_relaxed); }

}  // namespace Zyl
