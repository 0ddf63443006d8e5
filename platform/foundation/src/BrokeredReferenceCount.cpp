#include "Zyl/BrokeredReferenceCount.h"

namespace Zyl {

BrokeredReferenceCount::BrokeredReferenceCount(const WeakReference& references) : mReferences(references) {}

std::int32_t BrokeredReferenceCount::AddRef() { return mReferences->StrongCount().Increment(); }

std::int32_t BrokeredReferenceCount::Release() {
  // A hold on the broker for this call, taken while this member surely exists: once the
  // count reaches 0 a weak reference may resolve, release (destroying the object and
  // this member) and let go, all before the swap below, which must still find the broker.
  const WeakReference broker = mReferences;
  const std::int32_t remaining = broker->StrongCount().Decrement();
  if (remaining != 0) return remaining;
  std::int32_t found = 0;
  if (!broker->StrongCount().CompareAndSwap(found, ReferenceBroker::kDestroyedCount)) return found;
  // Deleting the object destroys this member too; nothing here is touched afterwards.
  delete broker->TakeObject();
  return 0;
}

}  // namespace Zyl
