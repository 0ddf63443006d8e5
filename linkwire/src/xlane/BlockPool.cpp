#include "xlane/BlockPool.h"

#include <cerrno>

#include "xlane/SharedMemoryError.h"

namespace xlane {
namespace {

constexpr std::size_t kGranule = std::size_t(1) << 16;

std::size_t RoundUp(std::size_t bytes) { return (bytes + kGranule - 1) / kGranule * kGranule; }

}  // namespace

BlockPool::BlockPool(std::string name, Limits limits) : mName(std::move(name)), mLimits(limits) {}

BlockPool::Loan BlockPool::Acquire(std::size_t bytes) {
  if (bytes == 0) bytes = 1;
  if (bytes > mLimits.maxBlockBytes) throw SharedMemoryError("Acquire (over the block size limit)", mName, bytes, EFBIG);
  std::lock_guard lock(mMutex);
  Block* best = nullptr;
  std::uint64_t bestID = 0;
  for (auto& [id, block] : mBlocks) {
    const std::size_t capacity = block->file.Size();
    if (block->lent || capacity < bytes || capacity / 2 > bytes) continue;
    if (!best || capacity < best->file.Size()) best = block.get(), bestID = id;
  }
  if (!best) {
    const std::size_t capacity = RoundUp(bytes);
    auto block = std::make_unique<Block>();
    block->file = SharedMemoryFile::Create(mName, capacity);
    block->region = MappedRegion::Map(block->file, true);
    bestID = mNextID++;
    best = block.get();
    mBlocks.emplace(bestID, std::move(block));
    ++mCreated;
  }
  best->lent = true;
  Loan loan{bestID, best->region.Data(), best->file.Size(), best->file.Descriptor(), !best->sent};
  best->sent = true;
  return loan;
}

std::vector<std::uint64_t> BlockPool::Return(std::uint64_t id) {
  std::lock_guard lock(mMutex);
  const auto it = mBlocks.find(id);
  if (it == mBlocks.end()) return {};
  it->second->lent = false;
  return TrimLocked();
}

std::vector<std::uint64_t> BlockPool::ReturnUndelivered(const Loan& loan) {
  std::lock_guard lock(mMutex);
  const auto it = mBlocks.find(loan.id);
  if (it == mBlocks.end()) return {};
  it->second->lent = false;
  if (loan.firstLoan) it->second->sent = false;
  return TrimLocked();
}

std::vector<std::uint64_t> BlockPool::TrimLocked() {
  std::size_t idleBlocks = 0, idleBytes = 0;
  for (const auto& [id, block] : mBlocks) {
    if (block->lent) continue;
    ++idleBlocks;
    idleBytes += block->file.Size();
  }
  std::vector<std::uint64_t> retired;
  for (auto it = mBlocks.begin(); it != mBlocks.end() && (idleBlocks > mLimits.maxIdleBlocks || idleBytes > mLimits.maxIdleBytes);) {
    if (it->second->lent) {
      ++it;
      continue;
    }
    --idleBlocks;
    idleBytes -= it->second->file.Size();
    retired.push_back(it->first);
    it = mBlocks.erase(it);
  }
  return retired;
}

std::size_t BlockPool::BlockCount() const {
  std::lock_guard lock(mMutex);
  return mBlocks.size();
}

std::size_t BlockPool::IdleCount() const {
  std::lock_guard lock(mMutex);
  std::size_t idle = 0;
  for (const auto& [id, block] : mBlocks) idle += block->lent ? 0 : 1;
  return idle;
}

std::uint64_t BlockPool::CreatedCount() const {
  std::lock_guard lock(mMutex);
  return mCreated;
}

}  // namespace xlane
