#pragma once
// A counted reference to a component interface. Copying adds a reference, destroying
// releases it. Using an empty reference throws NullInterfaceException.
// Not synchronised: one InterfaceRef object is used by one thread at a time.
#include <type_traits>
#include <utility>

#include "Zyl/Exceptions.h"
#include "Zyl/ZylUnknown.h"

namespace Zyl {

template <class T>
class InterfaceRef {
 public:
  InterfaceRef() = default;
  InterfaceRef(std::nullptr_t) {}
  // Adds a reference to p.
  explicit InterfaceRef(T* p) : mPtr(p) {
    if (mPtr) mPtr->AddRef();
  }
  // Takes over a reference the caller already owns.
  static InterfaceRef Adopt(T* p) {
    InterfaceRef r;
    r.mPtr = p;
    return r;
  }
  InterfaceRef(const InterfaceRef& o) : InterfaceRef(o.mPtr) {}
  InterfaceRef(InterfaceRef&& o) noexcept : mPtr(std::exchange(o.mPtr, nullptr)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  InterfaceRef(const InterfaceRef<U>& o) : InterfaceRef(static_cast<T*>(o.Get())) {}
  InterfaceRef& operator=(InterfaceRef o) noexcept {
    std::swap(mPtr, o.mPtr);
    return *this;
  }
  ~InterfaceRef() { Reset(); }

  void Reset() {
    if (T* p = std::exchange(mPtr, nullptr)) p->Release();
  }
  // Gives up the reference without releasing it.
  T* Detach() { return std::exchange(mPtr, nullptr); }

  T* Get() const { return mPtr; }
  T* operator->() const { return &**this; }
  T& operator*() const {
    if (!mPtr) throw NullInterfaceException();
    return *mPtr;
  }
  explicit operator bool() const { return mPtr != nullptr; }
  bool IsEmpty() const { return mPtr == nullptr; }

  // Queries for interface U (by U::kIID); empty when not offered.
  template <class U>
  InterfaceRef<U> Query() const {
    if (!mPtr) return {};
    void* out = nullptr;
    if (Failed(mPtr->QueryInterface(U::kIID, &out)) || !out) return {};
    return InterfaceRef<U>::Adopt(static_cast<U*>(out));
  }

  friend bool operator==(const InterfaceRef& a, const InterfaceRef& b) { return a.mPtr == b.mPtr; }

 private:
  T* mPtr = nullptr;
};

// Query through an interface reference of another type; empty when not offered.
template <class U, class T>
InterfaceRef<U> QueryInterfaceRef(const InterfaceRef<T>& ref) {
  return ref.template Query<U>();
}

}  // namespace Zyl
