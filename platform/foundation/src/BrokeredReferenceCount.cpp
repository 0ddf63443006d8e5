#include "Zyl/BrokeredReferenceCount.h"

namespace Zyl {

BrokeredReferenceCount::BrokeredReferenceCount(const WeakReference& references) : mReferences(references) {}

std::int32_t BrokeredReferenceCount::AddRef() { return mReferences->StrongCount().Increment(); }

std::int32_t BrokeredReferenceCount::Release() {
  ReferenceBroker* broker = mReferences.Get();
  const std::int32_t remaining = broker->StrongCount().Decrement();
  if (remaining != 0) return remaining;
  std::int32_t found = 0;
  if (!broker->StrongCount().CompareAndSwap(found, ReferenceBroker::kDestroyedCount)) return found;
  // Deleting the object destroys this member too; nothing here is touched afterwards.
  delete broker->TakeObject();
  return 0;
}

}  // namespace Zyl
