/*
 * Lends shared memory blocks and keeps returned ones for reuse, so that a repeated request need
 * not create and map a file again. Lend picks the smallest idle block that fits or makes a new
 * one; TakeBack marks a block idle and has TrimLocked pick out what exceeds the idle limits. The
 * state's mutex guards the map and the lending flags.
 */
#include "xlane/BlockPool.h"

#include <cerrno>

#include "BlockPoolState.h"
#include "xlane/SharedMemoryError.h"

namespace xlane {
namespace {

constexpr std::size_t kGranule = std::size_t(1) << 16;

// Whole granules of 65536 bytes: 1 gives 65536, 65536 stays as it is, 65537 gives 131072.
std::size_t RoundUp(std::size_t bytes) { return (bytes + kGranule - 1) / kGranule * kGranule; }

}  // namespace

void BlockPoolState::TakeBack(std::uint64_t id, bool undelivered, bool firstLoan) {
  std::vector<std::unique_ptr<Block>> retired;
  {
    std::lock_guard lock(mutex);
    const auto it = blocks.find(id);
    // An unknown id or a block that is already idle changes nothing, so a repeated return is
    // ignored.
    if (it == blocks.end() || !it->second->lent) return;
    it->second->lent = false;
    // With the flag cleared, the next Lend of this block reports a first loan again.
    if (undelivered && firstLoan) it->second->sent = false;
    retired = TrimLocked();
  }
  if (retired.empty()) return;
  // Unmapped and closed here, after the lock, like every other system call of the pool.
  std::vector<std::uint64_t> ids;
  for (const auto& block : retired) ids.push_back(block->id);
  // The mappings and descriptors go before the hook hears the ids, and the hook runs without the
  // lock.
  retired.clear();
  if (onRetire) onRetire(ids);
}

std::vector<std::unique_ptr<BlockPoolState::Block>> BlockPoolState::TrimLocked() {
  std::size_t idleBlocks = 0, idleBytes = 0;
  for (const auto& [id, block] : blocks) {
    if (block->lent) continue;
    ++idleBlocks;
    idleBytes += block->file.Size();
  }
  std::vector<std::unique_ptr<Block>> retired;
  // The map is ordered by id, so the lowest idle ids go first, until both limits hold. With three
  // idle blocks and a limit of two, one goes, even if it is the block just returned.
  for (auto it = blocks.begin(); it != blocks.end() && (idleBlocks > limits.maxIdleBlocks || idleBytes > limits.maxIdleBytes);) {
    if (it->second->lent) {
      ++it;
      continue;
    }
    --idleBlocks;
    idleBytes -= it->second->file.Size();
    it->second->id = it->first;
    retired.push_back(std::move(it->second));
    it = blocks.erase(it);
  }
  return retired;
}

BlockPool::BlockPool(std::string name, Limits limits, RetireHook onRetire)
    : mState(std::make_shared<BlockPoolState>(std::move(name), limits, std::move(onRetire))) {}

BlockLoan BlockPool::Lend(std::size_t bytes) {
  // A size of 0 would round to 0 and make a block without a mapping.
  if (bytes == 0) bytes = 1;
  BlockPoolState& state = *mState;
  if (bytes > state.limits.maxBlockBytes) throw SharedMemoryError("Lend (over the block size limit)", state.name, bytes, EFBIG);
  {
    std::lock_guard lock(state.mutex);
    BlockPoolState::Block* best = nullptr;
    std::uint64_t bestID = 0;
    // "Twice" is measured against the size a new block for `bytes` would have, so a
    // small request fits the rounded-up block made for the same size.
    const std::size_t fresh = RoundUp(bytes);
    for (auto& [id, block] : state.blocks) {
      const std::size_t capacity = block->file.Size();
      // For 10 bytes `fresh` is 65536: an idle block of 131072 fits, as its half is not larger,
      // but one of 196608 is passed over.
      if (block->lent || capacity < bytes || capacity / 2 > fresh) continue;
      if (!best || capacity < best->file.Size()) best = block.get(), bestID = id;
    }
    if (best) {
      best->lent = true;
      const bool firstLoan = !best->sent;
      best->sent = true;
      return BlockLoan({mState, bestID, best->region.Data(), best->file.Size(), best->file.Descriptor(), firstLoan});
    }
  }
  // No idle block fits: make one without holding the lock (memfd_create, ftruncate
  // and fresh mappings take milliseconds), then publish it already lent.
  auto block = std::make_unique<BlockPoolState::Block>();
  block->file = SharedMemoryFile::Create(state.name, RoundUp(bytes));
  block->region = MappedRegion::Map(block->file, true);
  block->lent = true;
  block->sent = true;
  BlockLoan::Parts parts{mState, 0, block->region.Data(), block->file.Size(), block->file.Descriptor(), true};
  std::lock_guard lock(state.mutex);
  // The id stays 0 until here because nextID needs the lock. The data pointer in `parts` outlives
  // the move below, which hands over the Block without relocating it.
  parts.id = state.nextID++;
  ++state.created;
  state.blocks.emplace(parts.id, std::move(block));
  return BlockLoan(std::move(parts));
}

void BlockPool::Return(std::uint64_t id) { mState->TakeBack(id, false, false); }

std::size_t BlockPool::BlockCount() const {
  std::lock_guard lock(mState->mutex);
  return mState->blocks.size();
}

std::size_t BlockPool::IdleCount() const {
  std::lock_guard lock(mState->mutex);
  std::size_t idle = 0;
  for (const auto& [id, block] : mState->blocks) idle += block->lent ? 0 : 1;
  return idle;
}

std::uint64_t BlockPool::CreatedCount() const {
  std::lock_guard lock(mState->mutex);
  return mState->created;
}

}  // namespace xlane
