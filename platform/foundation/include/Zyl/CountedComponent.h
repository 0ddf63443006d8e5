#pragma once
// The reference count and interface table of a component object of the stand-ins
// (stand-in extension):
//
//   class Item final : public Zyl::CountedComponent<Item, Hulm::IProjectItemRoot, Hulm::IProjectItem> { ... };
//
// The object answers the query of each listed interface, and the ZylUnknown query with
// the first one; a class that answers more identifiers overrides QueryInterfaceNoAddRef
// and asks this one for the rest. The count is atomic; the last Release deletes the
// object, so objects are made with `new` and handed out at once in an InterfaceRef.
// Thread-safe.
#include <atomic>
#include <cstdint>

#include "Zyl/Results.h"
#include "Zyl/ZylUnknown.h"

namespace Zyl {

template <class Derived, class First, class... Rest>
class CountedComponent : public First, public Rest... {
 public:
  std::int32_t AddRef() override {
    // Relaxed: taking a reference needs no ordering; the one it copies keeps the object alive.
    return mCount.fetch_add(1, std::memory_order_relaxed) + 1;
  }
  std::int32_t Release() override {
    // Acq-rel: the last release must see every other thread's use before it destroys.
    const std::int32_t remaining = mCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    // Through the first interface's public virtual destructor, so Derived may keep its own private.
    if (remaining == 0) delete static_cast<First*>(this);
    return remaining;
  }
  Zyl::ResultCode QueryInterfaceNoAddRef(const Zyl::InterfaceID& iid, void** out) override {
    if (!out) return Zyl::kResult_Failure;
    *out = Find(iid);
    return *out ? Zyl::kResult_Success : Zyl::kResult_NoInterface;
  }
  Zyl::ResultCode QueryInterface(const Zyl::InterfaceID& iid, void** out) override {
    const Zyl::ResultCode result = QueryInterfaceNoAddRef(iid, out);
    if (Zyl::Succeeded(result)) AddRef();
    return result;
  }

 protected:
  CountedComponent() = default;

 private:
  void* Find(const Zyl::InterfaceID& iid) {
    if (iid == ZylUnknown::kIID || iid == First::kIID) return static_cast<First*>(this);
    void* found = nullptr;
    ((found = (found == nullptr && iid == Rest::kIID) ? static_cast<void*>(static_cast<Rest*>(this)) : found), ...);
    return found;
  }

  std::atomic<std::int32_t> mCount{0};
};

}  // namespace Zyl
