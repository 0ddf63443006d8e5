#pragma once
// The interface of objects that hand out weak references. Slots 0-4 are ZylUnknown's;
// slot 5 GetWeakReference answers a new weak reference (one more hold on the weak
// count). Any thread.
#include "Zyl/AtomicValue.h"
#include "Zyl/ObjectPtr.h"
#include "Zyl/ReferenceBroker.h"
#include "Zyl/ZylUnknown.h"

namespace Zyl {

// The weak reference of the component system: weak count, then broker.
using WeakReference = ObjectPtr<ReferenceBroker, AtomicValue>;
static_assert(sizeof(WeakReference) == 2 * sizeof(void*));

struct IWeakReferenceCapable : ZylUnknown {
  static constexpr InterfaceID kIID{0x328f7423, 0xef6a, 0x4af6, {0xab, 0xaa, 0x94, 0xc8, 0xa8, 0x16, 0x5e, 0x01}};

  virtual WeakReference GetWeakReference() = 0;
};

}  // namespace Zyl
