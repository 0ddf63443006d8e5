/*
 * Ends a loan in one of two ways: Commit reports the block delivered and leaves it lent, while
 * destroying or assigning over an uncommitted loan hands it back as undelivered. Both empty mPool
 * first, so a later GiveBack on the same loan does nothing.
 */
#include "linkwire/BlockLoan.h"

#include <utility>

#include "BlockPoolState.h"

namespace xlane {

BlockLoan::BlockLoan(Parts parts)
    : mPool(std::move(parts.pool)),
      mID(parts.id),
      mData(parts.data),
      mCapacity(parts.capacity),
      mDescriptor(parts.descriptor),
      mFirstLoan(parts.firstLoan) {}

BlockLoan::BlockLoan(BlockLoan&& other) noexcept
    : mPool(std::move(other.mPool)),
      mID(other.mID),
      mData(other.mData),
      mCapacity(other.mCapacity),
      mDescriptor(other.mDescriptor),
      mFirstLoan(other.mFirstLoan) {
  other.mPool.reset();
}

BlockLoan& BlockLoan::operator=(BlockLoan&& other) noexcept {
  if (this == &other) return *this;
  // The loan held until now goes back first; otherwise its block would stay lent with no loan left
  // to return it.
  GiveBack();
  mPool = std::move(other.mPool);
  other.mPool.reset();
  mID = other.mID;
  mData = other.mData;
  mCapacity = other.mCapacity;
  mDescriptor = other.mDescriptor;
  mFirstLoan = other.mFirstLoan;
  return *this;
}

BlockLoan::~BlockLoan() { GiveBack(); }

void BlockLoan::Commit() {
  const auto pool = std::move(mPool);
  mPool.reset();
  if (pool) pool->Delivered(mID, mFirstLoan);
}

void BlockLoan::GiveBack() noexcept {
  const auto pool = std::move(mPool);
  mPool.reset();
  if (pool) pool->TakeBack(mID, true, mFirstLoan);
}

}  // namespace xlane
