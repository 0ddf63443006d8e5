/*
 * Makes a reference-counted stream around a video source, answers interface queries and deletes
 * the stream with its last reference.
 */
#include "GeneratedVideoStream.h"

namespace Hulm {

Zyl::InterfaceRef<IVideoStream> GeneratedVideoStream::Create(Zyl::InterfaceRef<IVideoSource> source) {
  return Zyl::InterfaceRef<IVideoStream>(new GeneratedVideoStream(std::move(source)));
}

std::int32_t GeneratedVideoStream::AddRef() { return mRefCount.fetch_add(1, std::memory_order_relaxed) + 1; }

// acq_rel: the last release must see every write made through other references
// before it destroys the stream.
std::int32_t GeneratedVideoStream::Release() {
  // Kept in a local because the member is gone once the stream is deleted.
  const std::int32_t count = mRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (count == 0) delete this;
  return count;
}

Zyl::ResultCode GeneratedVideoStream::QueryInterface(const Zyl::InterfaceID& iid, void** out) {
  const Zyl::ResultCode result = QueryInterfaceNoAddRef(iid, out);
  // Only a successful query adds a reference, which the caller must release.
  if (Zyl::Succeeded(result)) AddRef();
  return result;
}

Zyl::ResultCode GeneratedVideoStream::QueryInterfaceNoAddRef(const Zyl::InterfaceID& iid, void** out) {
  if (out == nullptr) return Zyl::kResult_Failure;
  // The ZylUnknown query gets the same pointer as the IVideoStream one.
  if (iid == IVideoStream::kIID || iid == ZylUnknown::kIID) {
    *out = static_cast<IVideoStream*>(this);
    return Zyl::kResult_Success;
  }
  *out = nullptr;
  return Zyl::kResult_NoInterface;
}

}  // namespace Hulm
