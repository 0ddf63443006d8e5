#pragma once
// The shared part of an object that hands out weak references: the object pointer,
// then the object's strong reference count. The object counts its references here;
// weak references (ObjectPtr) keep the broker alive after the object is gone and ask
// it for a strong reference.
//
// Count protocol (BrokeredReferenceCount implements the object's side):
//   - the count starts at 0 and AddRef adds one;
//   - the last Release takes the count from 1 to 0 and then swaps 0 for
//     kDestroyedCount; only when that swap succeeds is the object destroyed;
//   - Resolve adds one only while the count is not negative, so a resolve that
//     comes before the swap keeps the object alive (the swap then fails) and one
//     that comes after it fails, however often it is tried.
// Thread-safe: every operation is atomic.
#include <atomic>
#include <cstdint>

#include "Zyl/AtomicValue.h"
#include "Zyl/InterfaceRef.h"
#include "Zyl/ZylUnknown.h"

namespace Zyl {

class ReferenceBroker {
 public:
  // The count that marks an object as destroyed (or being destroyed).
  static constexpr std::int32_t kDestroyedCount = -10000;

  ReferenceBroker() = default;
  ReferenceBroker(const ReferenceBroker&) = delete;
  ReferenceBroker& operator=(const ReferenceBroker&) = delete;

  // Installs the object once. A null object ("inObject != NULL") or a broker that
  // already holds one ("mObject == NULL") is an input contract violation
  // (nuvcore::config::Error). Any thread; normally the creator before sharing.
  void SetObject(ZylUnknown* object);
  // Takes the object pointer out, leaving the broker empty. Called by the last Release.
  ZylUnknown* TakeObject() { return mObject.exchange(nullptr); }
  ZylUnknown* GetObject() const { return mObject.load(); }

  AtomicValue& StrongCount() { return mStrong; }
  const AtomicValue& StrongCount() const { return mStrong; }

  // A strong reference to the object's ZylUnknown part, or an empty reference when the
  // object is gone or being destroyed. Any thread.
  InterfaceRef<ZylUnknown> Resolve();

 private:
  std::atomic<ZylUnknown*> mObject{nullptr};
  AtomicValue mStrong{0};
};
static_assert(sizeof(void*) != 8 || sizeof(ReferenceBroker) == 16);

}  // namespace Zyl
