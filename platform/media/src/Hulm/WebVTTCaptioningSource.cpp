/*
 * Serves a fixed list of cues by index through a COM-style counted interface. Create moves the
 * cues in, and after that the atomic count is the only state that changes. The object deletes
 * itself in the Release that brings the count to 0.
 */
#include "WebVTTCaptioningSource.h"

namespace Hulm {

Zyl::InterfaceRef<ICaptioningSource> WebVTTCaptioningSource::Create(std::vector<Cue> cues) {
  return Zyl::InterfaceRef<ICaptioningSource>(new WebVTTCaptioningSource(std::move(cues)));
}

std::int32_t WebVTTCaptioningSource::AddRef() {
  // Relaxed: taking a reference needs no ordering; the one it copies keeps the object alive.
  return mRefCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::int32_t WebVTTCaptioningSource::Release() {
  // Acq-rel: the last release must see every other thread's use before it destroys.
  const std::int32_t remaining = mRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  // fetch_sub gives the old count: 1 means this was the last reference, so remaining is 0. The
  // result is a local because no member may be touched after the delete.
  if (remaining == 0) delete this;
  return remaining;
}

Zyl::ResultCode WebVTTCaptioningSource::QueryInterfaceNoAddRef(const Zyl::InterfaceID& iid, void** out) {
  if (iid == ICaptioningSource::kIID || iid == ZylUnknown::kIID) {
    *out = static_cast<ICaptioningSource*>(this);
    return Zyl::kResult_Success;
  }
  *out = nullptr;
  return Zyl::kResult_NoInterface;
}

Zyl::ResultCode WebVTTCaptioningSource::QueryInterface(const Zyl::InterfaceID& iid, void** out) {
  const Zyl::ResultCode result = QueryInterfaceNoAddRef(iid, out);
  // Only a successful query takes a count; a pointer from QueryInterfaceNoAddRef is borrowed.
  if (Zyl::Succeeded(result)) AddRef();
  return result;
}

std::uint32_t WebVTTCaptioningSource::GetCueCount() { return static_cast<std::uint32_t>(mCues.size()); }

Zyl::ResultCode WebVTTCaptioningSource::GetCue(std::uint32_t inIndex, nuvmediatypes::TickTime& outStart,
                                               nuvmediatypes::TickTime& outEnd,
                                               nuvcore::utility::UTF16String& outText) {
  // With 3 cues, index 3 is refused and the outputs stay as they were.
  if (inIndex >= mCues.size()) return Zyl::kResult_Failure;
  const Cue& cue = mCues[inIndex];
  outStart = cue.start;
  outEnd = cue.end;
  outText = cue.text;
  return Zyl::kResult_Success;
}

}  // namespace Hulm
