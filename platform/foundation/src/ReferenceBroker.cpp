#include "Zyl/ReferenceBroker.h"

#include "nuvcore/config/Error.h"

namespace Zyl {

void ReferenceBroker::SetObject(ZylUnknown* object) {
  if (object == nullptr)
    nuvcore::debug::ContractViolation("inObject != NULL", __FILE__, "Zyl::ReferenceBroker::SetObject", __LINE__);
  ZylUnknown* expected = nullptr;
  if (!mObject.compare_exchange_strong(expected, object))
    nuvcore::debug::ContractViolation("mObject == NULL", __FILE__, "Zyl::ReferenceBroker::SetObject", __LINE__);
}

InterfaceRef<ZylUnknown> ReferenceBroker::Resolve() {
  // Add one only from a count that is not negative: a failed resolve leaves the count
  // where it was, so repeated late resolves can never climb back to a live count.
  std::int32_t current = mStrong.Get();
  do {
    if (current < 0) return {};
  } while (!mStrong.CompareAndSwap(current, current + 1));

  ZylUnknown* object = mObject.load();
  if (object == nullptr) {
    // Not yet installed by its creator: nothing to hand out.
    mStrong.Decrement();
    return {};
  }
  // The query takes over the reference added above.
  void* unknown = nullptr;
  if (Failed(object->QueryInterfaceNoAddRef(ZylUnknown::kIID, &unknown)) || unknown == nullptr) {
    object->Release();
    return {};
  }
  return InterfaceRef<ZylUnknown>::Adopt(static_cast<ZylUnknown*>(unknown));
}

}  // namespace Zyl
