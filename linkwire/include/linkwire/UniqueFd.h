/*
 * Ownership of a descriptor moves by leaving -1 in the source, so a moved-from or released object
 * no longer refers to it.
 */
#pragma once
// A file descriptor that closes itself. Move-only; not thread-safe for moving.
#include <utility>

namespace veyra::wire {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int descriptor) : mDescriptor(descriptor) {}
  UniqueFd(UniqueFd&& other) noexcept : mDescriptor(std::exchange(other.mDescriptor, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    // The source already holds -1 when Reset runs; self-assignment changes nothing.
    if (this != &other) Reset(std::exchange(other.mDescriptor, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Reset(); }

  int Get() const { return mDescriptor; }
  bool IsValid() const { return mDescriptor >= 0; }
  // Closing passes to the caller: holding 7, this returns 7 and IsValid turns false.
  int Release() { return std::exchange(mDescriptor, -1); }
  void Reset(int descriptor = -1);

 private:
  int mDescriptor = -1;
};

}  // namespace veyra::wire
