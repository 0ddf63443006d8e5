#pragma once
// The reference counting of a component object whose strong count lives in a shared
// ReferenceBroker, so that weak references (Zyl::WeakReference) can outlive it.
// An object keeps one BrokeredReferenceCount member, which is also the object's own
// hold on the weak count, and forwards AddRef, Release and GetWeakReference to it.
//
// Protocol:
//   Create   allocates the broker (strong count 0) and the weak count (1, the
//            creator's hold); constructs the object, whose member adds the object's
//            own hold (2); puts the object's identity part into the broker; hands it
//            out with one AddRef (strong 1); drops the creator's hold (weak 1).
//   Release  holds the broker for the call (so a resolve, release and drop of the last
//            weak reference between its two steps cannot free it), subtracts one; when
//            that was the last reference it swaps the count from
//            0 to ReferenceBroker::kDestroyedCount and, only if the swap succeeds,
//            takes the object out of the broker and deletes it. A failed swap means a
//            weak reference was resolved in between: the object lives on and the value
//            found is answered.
//   Resolve  adds one while the count is not negative (see ReferenceBroker), so it
//            fails once the last Release has swapped the count.
//   The member is destroyed last (declare it as the first member): that gives up the
//   object's hold, and the last hold frees the broker and the count.
//
// Usage:
//
//   class Clip : public IClip, public Zyl::IWeakReferenceCapable {
//    public:
//     static Zyl::InterfaceRef<Clip> Create(int frames) {
//       return Zyl::BrokeredReferenceCount::Create<Clip, IClip>(frames);
//     }
//     std::int32_t AddRef() override { return mReferences.AddRef(); }
//     std::int32_t Release() override { return mReferences.Release(); }
//     Zyl::WeakReference GetWeakReference() override { return mReferences.GetWeakReference(); }
//     // QueryInterfaceNoAddRef answers kClipClassID with static_cast<IClip*>(this),
//     // the first base, so that Resolve<Clip> can reach the concrete object.
//    private:
//     friend class Zyl::BrokeredReferenceCount;
//     Clip(const Zyl::WeakReference& references, int frames) : mReferences(references), mFrames(frames) {}
//     Zyl::BrokeredReferenceCount mReferences;  // first member: destroyed last
//     int mFrames;
//   };
//
//   // In a callback that must not keep the clip alive:
//   Zyl::WeakReference weak = clip->GetWeakReference();
//   ...
//   if (auto clip = Zyl::BrokeredReferenceCount::Resolve<Clip>(weak, kClipClassID)) clip->Work();
//
// Threading: AddRef, Release, GetWeakReference and Resolve may be called from any
// thread at the same time; the counts change only atomically.
#include <cstdint>
#include <memory>
#include <utility>

#include "Zyl/IWeakReferenceCapable.h"
#include "Zyl/InterfaceRef.h"
#include "Zyl/ReferenceBroker.h"

namespace Zyl {

class BrokeredReferenceCount {
 public:
  // Takes the object's own hold on the weak count of `references`.
  explicit BrokeredReferenceCount(const WeakReference& references);
  BrokeredReferenceCount(const BrokeredReferenceCount&) = delete;
  BrokeredReferenceCount& operator=(const BrokeredReferenceCount&) = delete;

  // Builds a T with `new T(references, args...)` and answers it with a strong count of
  // 1. Identity is the base whose ZylUnknown is the object's identity (the broker holds
  // it and deletes through it). T's constructor and destructor may be private when T
  // befriends this class. Throws what T's constructor throws, or std::bad_alloc; nothing leaks.
  template <class T, class Identity, class... Args>
  static InterfaceRef<T> Create(Args&&... args) {
    WeakReference creator = WeakReference::Create();
    // Deleted through its identity, so that T's destructor may be private.
    auto destroy = [](T* object) { delete static_cast<ZylUnknown*>(static_cast<Identity*>(object)); };
    std::unique_ptr<T, decltype(destroy)> object(new T(creator, std::forward<Args>(args)...), destroy);
    creator->SetObject(static_cast<Identity*>(object.get()));
    return InterfaceRef<T>(object.release());
  }

  // Resolves a weak reference and reaches the concrete object by querying `classID`,
  // which T must answer with a pointer to T itself. Empty when the object is gone.
  template <class T>
  static InterfaceRef<T> Resolve(const WeakReference& weak, const InterfaceID& classID) {
    InterfaceRef<ZylUnknown> unknown = weak.Resolve();
    if (!unknown) return {};
    void* concrete = nullptr;
    if (Failed(unknown->QueryInterface(classID, &concrete)) || concrete == nullptr) return {};
    return InterfaceRef<T>::Adopt(static_cast<T*>(concrete));
  }

  // Answers the new count.
  std::int32_t AddRef();
  // Answers the new count, 0 when the object was destroyed, or the count found when a
  // resolve revived it. After answering 0 the object (and this member) no longer exist.
  std::int32_t Release();
  // A new weak reference: one more hold on the weak count.
  WeakReference GetWeakReference() const { return mReferences; }
  // The strong count as it is now (tests and diagnostics).
  std::int32_t StrongCount() const { return mReferences->StrongCount().Get(); }

 private:
  WeakReference mReferences;
};

}  // namespace Zyl
