#pragma once
// One block lent out of a BlockPool, for one reply. Move-only. Dropping a loan that
// was not committed gives the block back to the pool as undelivered (a first loan's
// descriptor then goes with the next loan again), so an exception anywhere between
// lending and answering leaks no block. Commit once the reply that names the block
// was handed to the transport (sent on the socket, or taken by an in-process client):
// a first loan's descriptor is closed then, and the block comes back only when the
// client returns it. Not thread-safe itself; any thread may hold and drop it.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace xlane {

class BlockPoolState;

class BlockLoan {
 public:
  BlockLoan() = default;
  BlockLoan(BlockLoan&& other) noexcept;
  BlockLoan& operator=(BlockLoan&& other) noexcept;
  BlockLoan(const BlockLoan&) = delete;
  BlockLoan& operator=(const BlockLoan&) = delete;
  ~BlockLoan();

  explicit operator bool() const { return mPool != nullptr; }
  std::uint64_t Id() const { return mID; }
  std::uint8_t* Data() const { return mData; }
  std::size_t Capacity() const { return mCapacity; }
  // The block's memfd, to send with a first loan (-1 for a later loan); owned by the
  // pool, open until the loan is committed or given back.
  int Descriptor() const { return mDescriptor; }
  // Whether the client has not been sent this block's descriptor yet.
  bool FirstLoan() const { return mFirstLoan; }
  // The reply reached the transport: the client holds the block now.
  void Commit();

 private:
  friend class BlockPool;
  struct Parts {
    std::shared_ptr<BlockPoolState> pool;
    std::uint64_t id = 0;
    std::uint8_t* data = nullptr;
    std::size_t capacity = 0;
    int descriptor = -1;
    bool firstLoan = false;
  };
  explicit BlockLoan(Parts parts);
  void GiveBack() noexcept;

  std::shared_ptr<BlockPoolState> mPool;
  std::uint64_t mID = 0;
  std::uint8_t* mData = nullptr;
  std::size_t mCapacity = 0;
  int mDescriptor = -1;
  bool mFirstLoan = false;
};

}  // namespace xlane
