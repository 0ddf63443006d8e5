#pragma once
// A weak reference: a pair of pointers, first to a weak count, then to a broker.
// Every copy is one hold on the weak count; the last hold destroys the broker and the
// count and returns both blocks with Allocator::Dispose. An empty ObjectPtr holds
// nothing.
// Thread-safe for distinct ObjectPtr objects sharing one broker; a single ObjectPtr
// object is used by one thread at a time, like any value.
#include <new>
#include <utility>

#include "Zyl/Allocator.h"

namespace Zyl {

template <class Broker, class Count>
class ObjectPtr {
 public:
  ObjectPtr() = default;
  ObjectPtr(const ObjectPtr& other) : mCount(other.mCount), mBroker(other.mBroker) {
    if (mCount) mCount->Increment();
  }
  ObjectPtr(ObjectPtr&& other) noexcept
      : mCount(std::exchange(other.mCount, nullptr)), mBroker(std::exchange(other.mBroker, nullptr)) {}
  ObjectPtr& operator=(ObjectPtr other) noexcept {
    std::swap(mCount, other.mCount);
    std::swap(mBroker, other.mBroker);
    return *this;
  }
  ~ObjectPtr() { Reset(); }

  // A fresh broker and a weak count of 1, which is the hold of the answer itself.
  // Both blocks come from Allocator::Allocate; throws std::bad_alloc.
  static ObjectPtr Create() {
    static_assert(alignof(Broker) <= Allocator::kAlignment && alignof(Count) <= Allocator::kAlignment,
                  "Zyl::Allocator blocks are not aligned enough for the broker or the count");
    void* brokerBlock = Allocator::Allocate(sizeof(Broker));
    void* countBlock = nullptr;
    try {
      countBlock = Allocator::Allocate(sizeof(Count));
    } catch (...) {
      Allocator::Dispose(brokerBlock);
      throw;
    }
    ObjectPtr out;
    out.mBroker = new (brokerBlock) Broker();
    out.mCount = new (countBlock) Count(1);
    return out;
  }

  // Gives up this hold; the last one frees the broker and the count.
  void Reset() {
    Count* count = std::exchange(mCount, nullptr);
    Broker* broker = std::exchange(mBroker, nullptr);
    if (!count || count->Decrement() != 0) return;
    broker->~Broker();
    Allocator::Dispose(broker);
    count->~Count();
    Allocator::Dispose(count);
  }

  Broker* Get() const { return mBroker; }
  Broker* operator->() const { return mBroker; }
  Count* GetCount() const { return mCount; }
  bool IsEmpty() const { return mBroker == nullptr; }
  explicit operator bool() const { return mBroker != nullptr; }

  // A strong reference from the broker, or empty when the object is gone (or this
  // reference is empty).
  auto Resolve() const -> decltype(std::declval<Broker&>().Resolve()) {
    if (!mBroker) return {};
    return mBroker->Resolve();
  }

  friend bool operator==(const ObjectPtr& a, const ObjectPtr& b) { return a.mBroker == b.mBroker; }

 private:
  Count* mCount = nullptr;
  Broker* mBroker = nullptr;
};

}  // namespace Zyl
