#pragma once
// Smart-render segments of a source.
// Slots after ZylUnknown's five, in order: 5 DetermineSmartRenderSegmentsInRange.
// May be called from any thread; it may block while the segments are fetched.
#include "Quor/SmartRenderSegment.h"
#include "Zyl/ZylUnknown.h"
#include "nuvmediatypes/Time.h"
#include "nuvmediatypes/VideoTypes.h"

namespace Quor {

struct ISmartRenderSegmentInfo : ZylUnknown {
  static constexpr Zyl::InterfaceID kIID{0xc6eef144, 0xa50a, 0x4324, {0x85, 0xf5, 0x34, 0xdf, 0xc7, 0x7f, 0x6c, 0x31}};

  // Slot 5: replaces ioSegments with the segments in [inStart, inEnd) for the pixel format;
  // the flag is passed on to whoever determines them. May leave ioSegments unchanged.
  virtual void DetermineSmartRenderSegmentsInRange(nuvmediatypes::TickTime inStart, nuvmediatypes::TickTime inEnd,
                                                   nuvmediatypes::PixelFormat inPixelFormat, bool inFlag,
                                                   SmartRenderSegmentMap& ioSegments) = 0;
};

}  // namespace Quor
