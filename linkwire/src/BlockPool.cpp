/*
 * Lends memory blocks and tracks each as lent or idle. Lend tries a fitting idle block, then a new
 * one, then any larger idle block, and last retires idle blocks and tries once more. A loan is
 * charged to lentBlocks and lentBytes before it is handed out, and uncharged when TakeBack or Drop
 * ends it. An identifier in `idle` has its block in `blocks`, and both change under the state's
 * mutex. Closing, unmapping and the retire hook wait until that mutex is released.
 */
#include "linkwire/BlockPool.h"

#include <unistd.h>

#include <cerrno>
#include <iterator>

#include "BlockPoolState.h"
#include "linkwire/SharedMemoryError.h"

namespace xlane {
namespace {

std::size_t PageBytes() {
  // A failed sysconf answers -1, which would make the rounding in BlockBytesFor meaningless, so
  // 4096 stands in.
  static const std::size_t page = [] {
    const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::size_t>(size) : std::size_t(4096);
  }();
  return page;
}

}  // namespace

void BlockPoolState::LendLocked(Block& block, const std::shared_ptr<BlockPool::Borrower>& borrower) {
  block.lent = true;
  block.borrower = borrower;
  if (borrower) borrower->mLent.fetch_add(1, std::memory_order_relaxed);
}

std::optional<std::string> BlockPoolState::ChargeLentLocked(std::size_t bytes, const LentBlockLimits& limits) {
  if (lentBlocks >= limits.maxBlocks)
    return "the client holds " + std::to_string(lentBlocks) + " blocks it has not given back (at most " + std::to_string(limits.maxBlocks) +
           ")";
  // Testing `bytes` against maxBytes first keeps the unsigned subtraction from wrapping. With
  // maxBytes 100 and lentBytes 60, a block of 50 is refused because 60 > 50, while one of 40
  // passes and fills the limit exactly.
  if (bytes > limits.maxBytes || lentBytes > limits.maxBytes - bytes)
    return "the client holds " + std::to_string(lentBytes) + " bytes of blocks it has not given back; a block of " + std::to_string(bytes) +
           " bytes would pass its limit of " + std::to_string(limits.maxBytes);
  ++lentBlocks;
  lentBytes += bytes;
  return std::nullopt;
}

void BlockPoolState::UnchargeLentLocked(std::size_t bytes) {
  --lentBlocks;
  lentBytes -= bytes;
}

void BlockPoolState::BackLocked(Block& block) {
  // The amount must equal what ChargeLentLocked added for this loan, or lentBytes drifts.
  UnchargeLentLocked(block.Capacity());
  block.lent = false;
  if (block.borrower) block.borrower->mLent.fetch_sub(1, std::memory_order_relaxed);
  block.borrower.reset();
}

void BlockPoolState::TakeBack(std::uint64_t id, bool undelivered, bool firstLoan) {
  // Pairs with the NoteFilling made when the block was lent, so it comes before the early return:
  // the block may have been dropped while it was being filled. A client's Return passes false,
  // since Delivered has already noted that loan.
  if (undelivered) budget->NoteFilled();
  std::vector<IdleBlockBudget::Victim> victims;
  {
    std::lock_guard lock(mutex);
    const auto it = blocks.find(id);
    if (it == blocks.end() || !it->second->lent) return;
    Block& block = *it->second;
    BackLocked(block);
    // The client never got the descriptor, so the next loan must count as a first loan and carry
    // it again.
    if (undelivered && firstLoan) block.sent = false;
    idle.emplace(block.Capacity(), id);
    block.idleStamp = budget->NoteIdle(shared_from_this(), id, block.Capacity(), victims);
  }
  // Runs after the lock is released, because RetireIfIdle takes the pool's mutex itself.
  IdleBlockBudget::Retire(victims);
}

void BlockPoolState::Delivered(std::uint64_t id, bool firstLoan) {
  budget->NoteFilled();
  if (!firstLoan) return;
  // Declared before the lock so that it is destroyed after it: the descriptor closes with the
  // mutex free.
  SharedMemoryFile sentFile;
  std::lock_guard lock(mutex);
  const auto it = blocks.find(id);
  if (it == blocks.end()) return;
  sentFile = std::move(it->second->file);
}

void BlockPoolState::Drop(std::uint64_t id) {
  // Outlives the lock guard below, so the block is unmapped and closed only once the mutex is
  // free.
  std::unique_ptr<Block> dropped;
  std::lock_guard lock(mutex);
  const auto it = blocks.find(id);
  if (it == blocks.end()) return;
  if (it->second->lent) {
    BackLocked(*it->second);
  } else {
    ForgetIdleLocked(id, *it->second);
  }
  dropped = std::move(it->second);
  blocks.erase(it);
  budget->NoteGone(this, id);
}

bool BlockPoolState::RetireIfIdle(std::uint64_t id, std::uint64_t stamp) {
  std::vector<std::unique_ptr<Block>> retired;
  {
    std::lock_guard lock(mutex);
    const auto it = blocks.find(id);
    // The block may have been lent and returned again since the caller saw it idle. A differing
    // stamp shows that, and the block then stays.
    if (it == blocks.end() || it->second->lent || (stamp != 0 && it->second->idleStamp != stamp)) return false;
    ForgetIdleLocked(id, *it->second);
    retired.push_back(std::move(it->second));
    blocks.erase(it);
    budget->NoteGone(this, id);
  }
  Announce(std::move(retired), {id});
  return true;
}

std::size_t BlockPoolState::RetireAllIdle() {
  std::vector<std::unique_ptr<Block>> retired;
  std::vector<std::uint64_t> ids;
  {
    std::lock_guard lock(mutex);
    for (const auto& [capacity, id] : idle) {
      const auto it = blocks.find(id);
      budget->NoteGone(this, id);
      ids.push_back(id);
      retired.push_back(std::move(it->second));
      blocks.erase(it);
    }
    idle.clear();
  }
  if (!ids.empty()) Announce(std::move(retired), ids);
  return ids.size();
}

void BlockPoolState::ForgetIdleLocked(std::uint64_t id, const Block& block) {
  // Blocks of equal capacity share a key, so the one meant is found by its identifier among them.
  const auto [first, last] = idle.equal_range(block.Capacity());
  for (auto it = first; it != last; ++it) {
    if (it->second != id) continue;
    idle.erase(it);
    return;
  }
}

void BlockPoolState::Announce(std::vector<std::unique_ptr<Block>> retired, const std::vector<std::uint64_t>& ids) {
  // The blocks are unmapped and closed here before the hook tells of them.
  retired.clear();
  if (onRetire) onRetire(ids);
}

BlockPool::BlockPool(std::string name, Limits limits, RetireHook onRetire)
    : BlockPool(std::move(name), std::make_shared<IdleBlockBudget>(IdleBlockBudget::Limits{limits.maxIdleBlocks, limits.maxIdleBytes}),
                std::move(onRetire), limits.maxBlockBytes) {}

// Pools given the same budget share its idle limits; the other public constructor makes a budget
// of its own.
BlockPool::BlockPool(std::string name, std::shared_ptr<IdleBlockBudget> budget, RetireHook onRetire, std::size_t maxBlockBytes)
    : mState(std::make_shared<BlockPoolState>(std::move(name), maxBlockBytes, std::move(budget), std::move(onRetire))) {}

std::size_t BlockPool::BlockBytesFor(std::size_t bytes) {
  const std::size_t page = PageBytes();
  if (bytes == 0) return page;
  // Rounds up to whole pages: with 4096-byte pages, 5000 gives 9095 / 4096 = 2 pages, so 8192,
  // while 4096 stays 4096.
  return (bytes + page - 1) / page * page;
}

BlockLoan BlockPool::Lend(std::size_t bytes, const std::shared_ptr<Borrower>& borrower, const LentBlockLimits& limits) {
  if (bytes == 0) bytes = 1;
  BlockPoolState& state = *mState;
  if (bytes > state.maxBlockBytes) throw SharedMemoryError("Lend (over the block size limit)", state.name, bytes, EFBIG);
  if (BlockLoan idle = LendIdle(bytes, false, borrower, limits)) return idle;
  try {
    return LendNew(bytes, borrower, limits);
  } catch (const SharedMemoryError& error) {
    // A shortage of the lent limits is no shortage of the system: giving back idle
    // blocks makes no room for it.
    if (error.ErrorNumber() == ENOBUFS) throw;
    // What idle blocks hold (descriptors, mappings, memory) may be just what is short.
    if (BlockLoan idle = LendIdle(bytes, true, borrower, limits)) return idle;
    // When nothing was idle, a second attempt would meet the same shortage, so the first error
    // goes on to the caller.
    if (state.budget->RetireAll() == 0) throw;
  }
  // The last attempt: an error here reaches the caller.
  return LendNew(bytes, borrower, limits);
}

BlockLoan BlockPool::LendIdle(std::size_t bytes, bool anyLarger, const std::shared_ptr<Borrower>& borrower, const LentBlockLimits& limits) {
  BlockPoolState& state = *mState;
  std::lock_guard lock(state.mutex);
  // The smallest idle block that holds `bytes`; "twice" is measured against the size a
  // new block for `bytes` would have, so a small request fits the rounded-up block made
  // for the same size.
  auto fit = state.idle.lower_bound(bytes);
  if (fit == state.idle.end()) return {};
  // For 5000 bytes and 4096-byte pages a new block would have 8192, so an idle block of 16384
  // still fits, while one of 20480 is passed over (10240 > 8192).
  if (!anyLarger && fit->first / 2 > BlockBytesFor(bytes)) return {};
  // Of the blocks of that size, the one that went idle last: its pages are the likeliest
  // to be in cache (idle blocks of one size are kept in the order they went idle).
  fit = std::prev(state.idle.upper_bound(fit->first));
  // Charged before the block leaves `idle`, so a refusal leaves it there, still available to
  // others.
  if (const auto refused = state.ChargeLentLocked(fit->first, limits)) throw SharedMemoryError::OverLentLimit(*refused);
  const std::uint64_t bestID = fit->second;
  state.idle.erase(fit);
  BlockPoolState::Block* best = state.blocks.at(bestID).get();
  BlockPoolState::LendLocked(*best, borrower);
  state.budget->NoteGone(&state, bestID);
  state.budget->NoteFilling();
  // `sent` is false here only when an earlier first loan came back undelivered; then this loan
  // carries the descriptor, otherwise -1.
  const bool firstLoan = !best->sent;
  best->sent = true;
  // A block whose descriptor never reached the client still holds it.
  return BlockLoan({mState, bestID, best->region.Data(), best->Capacity(), firstLoan ? best->file.Descriptor() : -1, firstLoan});
}

BlockLoan BlockPool::LendNew(std::size_t bytes, const std::shared_ptr<Borrower>& borrower, const LentBlockLimits& limits) {
  BlockPoolState& state = *mState;
  // Counted first, so that loans made at once cannot pass the limits together.
  const std::size_t capacity = BlockBytesFor(bytes);
  {
    std::lock_guard lock(state.mutex);
    if (const auto refused = state.ChargeLentLocked(capacity, limits)) throw SharedMemoryError::OverLentLimit(*refused);
  }
  // Made without holding the lock (memfd_create, ftruncate and fresh mappings take
  // milliseconds), then published already lent.
  auto block = std::make_unique<BlockPoolState::Block>();
  try {
    block->file = SharedMemoryFile::Create(state.name, capacity);
    block->region = MappedRegion::Map(block->file, true);
  } catch (...) {
    // The charge was made before the block existed and no loan will give it back, so it is undone
    // here for any exception.
    std::lock_guard lock(state.mutex);
    state.UnchargeLentLocked(capacity);
    throw;
  }
  block->sent = true;
  // Filled in before the block is moved into `blocks`; the data pointer and descriptor stay valid
  // because the Block itself does not move, only the pointer to it. The loan borrows the
  // descriptor, which the block's file owns until Delivered. The 0 is replaced by the real
  // identifier under the lock.
  BlockLoan::Parts parts{mState, 0, block->region.Data(), block->Capacity(), block->file.Descriptor(), true};
  std::lock_guard lock(state.mutex);
  BlockPoolState::LendLocked(*block, borrower);
  parts.id = state.nextID++;
  ++state.created;
  state.blocks.emplace(parts.id, std::move(block));
  state.budget->NoteFilling();
  return BlockLoan(std::move(parts));
}

// Neither undelivered nor a first loan: the client has the descriptor already, so `sent` stays set
// and the next loan goes without one.
void BlockPool::Return(std::uint64_t id) { mState->TakeBack(id, false, false); }

void BlockPool::Discard(std::uint64_t id) { mState->Drop(id); }

std::size_t BlockPool::RetireIdle() { return mState->RetireAllIdle(); }

std::size_t BlockPool::BlockCount() const {
  std::lock_guard lock(mState->mutex);
  return mState->blocks.size();
}

std::size_t BlockPool::IdleCount() const {
  std::lock_guard lock(mState->mutex);
  return mState->idle.size();
}

std::size_t BlockPool::IdleBytes() const {
  std::lock_guard lock(mState->mutex);
  std::size_t bytes = 0;
  for (const auto& [capacity, id] : mState->idle) bytes += capacity;
  return bytes;
}

// Includes blocks that LendNew has charged but not yet published, so it can briefly exceed
// BlockCount.
std::size_t BlockPool::LentCount() const {
  std::lock_guard lock(mState->mutex);
  return mState->lentBlocks;
}

std::size_t BlockPool::LentBytes() const {
  std::lock_guard lock(mState->mutex);
  return mState->lentBytes;
}

std::uint64_t BlockPool::CreatedCount() const {
  std::lock_guard lock(mState->mutex);
  return mState->created;
}

}  // namespace xlane
