/*
 * Makes and identifies a reference-counted object that can be asked for its weak-reference
 * interface. Its count comes from Zyl::BrokeredReferenceCount, and both queries answer through the
 * IWeakReferenceCapable base.
 */
#include "Ketl/VideoStreamWithSequenceFieldTypeSuiteObject.h"

namespace Ketl {

Zyl::InterfaceRef<VideoStreamWithSequenceFieldTypeSuiteObject> VideoStreamWithSequenceFieldTypeSuiteObject::Create() {
  return Zyl::BrokeredReferenceCount::Create<VideoStreamWithSequenceFieldTypeSuiteObject, Zyl::IWeakReferenceCapable>();
}

Zyl::ResultCode VideoStreamWithSequenceFieldTypeSuiteObject::QueryInterface(const Zyl::InterfaceID& iid, void** out) {
  const Zyl::ResultCode result = QueryInterfaceNoAddRef(iid, out);
  // Counted only after a successful query, so a failed one leaves no reference to release.
  if (Zyl::Succeeded(result)) AddRef();
  return result;
}

Zyl::ResultCode VideoStreamWithSequenceFieldTypeSuiteObject::QueryInterfaceNoAddRef(const Zyl::InterfaceID& iid,
                                                                                   void** out) {
  if (out == nullptr) return Zyl::kResult_Failure;
  // The class ID also yields an IWeakReferenceCapable pointer, not one to this class, so a caller
  // must convert from that interface.
  if (iid == kSuiteObjectClassID || iid == Zyl::IWeakReferenceCapable::kIID || iid == ZylUnknown::kIID) {
    *out = static_cast<Zyl::IWeakReferenceCapable*>(this);
    return Zyl::kResult_Success;
  }
  *out = nullptr;
  return Zyl::kResult_NoInterface;
}

Zyl::InterfaceRef<ZylUnknown> VideoStreamWithSequenceFieldTypeSuiteObject::NewReference() {
  // Refers to this same object, through the base that also answers for ZylUnknown in a query.
  return Zyl::InterfaceRef<ZylUnknown>(static_cast<Zyl::IWeakReferenceCapable*>(this));
}

}  // namespace Ketl
