#pragma once
// A component with a reference broker and weak references that holds `Parts`, for the
// tests of collaborators that a source or a media info holds beside its count: Parts is
// built as Parts(references, identity, args...) and goes with the component, before the
// count (its first member) does. Query answers ZylUnknown and Zyl::IWeakReferenceCapable.
#include <utility>

#include "Zyl/BrokeredReferenceCount.h"
#include "Zyl/IWeakReferenceCapable.h"

namespace componentowner {

template <class Parts>
class ComponentOwner : public Zyl::IWeakReferenceCapable {
 public:
  template <class... Args>
  static Zyl::InterfaceRef<ComponentOwner> Create(Args&&... args) {
    return Zyl::BrokeredReferenceCount::Create<ComponentOwner, Zyl::IWeakReferenceCapable>(std::forward<Args>(args)...);
  }
  std::int32_t AddRef() override { return mReferences.AddRef(); }
  std::int32_t Release() override { return mReferences.Release(); }
  Zyl::ResultCode QueryInterface(const Zyl::InterfaceID& iid, void** out) override {
    const auto result = QueryInterfaceNoAddRef(iid, out);
    if (Zyl::Succeeded(result)) AddRef();
    return result;
  }
  Zyl::ResultCode QueryInterfaceNoAddRef(const Zyl::InterfaceID& iid, void** out) override {
    if (iid == ZylUnknown::kIID || iid == Zyl::IWeakReferenceCapable::kIID) {
      *out = static_cast<Zyl::IWeakReferenceCapable*>(this);
      return Zyl::kResult_Success;
    }
    *out = nullptr;
    return Zyl::kResult_NoInterface;
  }
  Zyl::WeakReference GetWeakReference() override { return mReferences.GetWeakReference(); }

 private:
  friend class Zyl::BrokeredReferenceCount;
  template <class... Args>
  explicit ComponentOwner(const Zyl::WeakReference& references, Args&&... args)
      : mReferences(references),
        parts(mReferences, *static_cast<Zyl::IWeakReferenceCapable*>(this), std::forward<Args>(args)...) {}
  ~ComponentOwner() override = default;

  // First member: destroyed last.
  Zyl::BrokeredReferenceCount mReferences;

 public:
  Parts parts;
};

}  // namespace componentowner
