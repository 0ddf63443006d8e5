// Still ranges, smart-render segments and the pixel formats offered at a time. The
// named requests that feed them are not sent yet: the still and segment slots answer
// "not supported" or leave their outputs alone, and the pixel formats are the link
// source's native ones.
#include "source/VeyraSource.h"

namespace VeyraMedia {

Zyl::ResultCode VeyraSource::GetExtendedStillRange(nuvmediatypes::TickTime, Quor::StillRange&) {
  return Zyl::kResult_NotSupported;
}

void VeyraSource::GetExtendedStillRanges(nuvmediatypes::TickTime, nuvmediatypes::TickTime, Quor::StillRangeVector&) {}

void VeyraSource::DetermineSmartRenderSegmentsInRange(nuvmediatypes::TickTime, nuvmediatypes::TickTime,
                                                      nuvmediatypes::PixelFormat, bool,
                                                      Quor::SmartRenderSegmentMap&) {}

// The link source's getter is a plain one and is called with the lock held.
nuvmediatypes::PixelFormatVector VeyraSource::PixelFormatsAt(nuvmediatypes::TickTime) {
  nuvcore::threads::ScopedLock lock(mSourceLock);
  return mLinkSource->GetNativePixelFormats();
}

}  // namespace VeyraMedia
