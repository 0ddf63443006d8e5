// The foundation's block allocator: the alignment its header promises, and the live
// block count that leak checks read.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Zyl/Allocator.h"

namespace {

TEST(AllocatorTest, BlocksOfEverySizeHaveTheStatedAlignment) {
  static_assert(Zyl::Allocator::kAlignment >= alignof(std::max_align_t));
  // Zero is a valid size and must still give a block; the others lie on, just below and just above
  // small powers of two.
  const std::size_t sizes[] = {0, 1, 3, 8, 15, 16, 17, 100, 4096};
  for (const std::size_t size : sizes) {
    SCOPED_TRACE(size);
    void* block = Zyl::Allocator::Allocate(size);
    // Has to stop the test, since a null address would pass the alignment check: 0 modulo anything
    // is 0.
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % Zyl::Allocator::kAlignment, 0u);
    Zyl::Allocator::Dispose(block);
  }
}

TEST(AllocatorTest, LiveBlockCountFollowsAllocateAndDispose) {
  // Counts are compared with this starting value because other code in the process may hold blocks
  // of its own.
  const auto before = Zyl::Allocator::LiveBlockCount();
  std::vector<void*> blocks;
  for (int i = 0; i < 5; ++i) blocks.push_back(Zyl::Allocator::Allocate(32));
  EXPECT_EQ(Zyl::Allocator::LiveBlockCount(), before + 5);
  for (void* block : blocks) Zyl::Allocator::Dispose(block);
  // Five blocks were taken and five returned, so counting this call too would leave the total at
  // before - 1.
  Zyl::Allocator::Dispose(nullptr);
  EXPECT_EQ(Zyl::Allocator::LiveBlockCount(), before) << "a null block is ignored";
}

}  // namespace
