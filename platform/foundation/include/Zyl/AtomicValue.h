#pragma once
// A signed 32-bit counter changed only atomically. All operations are sequentially
// consistent, so counts that guard an object's life need no further fences.
// Thread-safe.
#include <atomic>
#include <cstdint>

namespace Zyl {

class AtomicValue {
 public:
  explicit AtomicValue(std::int32_t value = 0) : mValue(value) {}
  AtomicValue(const AtomicValue&) = delete;
  AtomicValue& operator=(const AtomicValue&) = delete;

  std::int32_t Get() const { return mValue.load(); }
  void Set(std::int32_t value) { mValue.store(value); }
  // Both answer the new value.
  std::int32_t Increment() { return mValue.fetch_add(1) + 1; }
  std::int32_t Decrement() { return mValue.fetch_sub(1) - 1; }
  // Replaces `expected` by `desired` when the value equals `expected`; otherwise writes
  // the value found into `expected`. Answers whether the replacement happened.
  bool CompareAndSwap(std::int32_t& expected, std::int32_t desired) {
    return mValue.compare_exchange_strong(expected, desired);
  }

 private:
  std::atomic<std::int32_t> mValue;
};
static_assert(sizeof(AtomicValue) == 4);

}  // namespace Zyl
