#pragma once
// Time ranges in which a source's picture does not change.
// Slots after ZylUnknown's five, in order: 5 GetExtendedStillRange, 6 GetExtendedStillRanges.
// Both may be called from any thread; they may block while the ranges are fetched.
#include <utility>
#include <vector>

#include "Zyl/ZylUnknown.h"
#include "nuvmediatypes/Time.h"

namespace Quor {

// A time range: start, then end (end excluded).
using StillRange = std::pair<nuvmediatypes::TickTime, nuvmediatypes::TickTime>;
using StillRangeVector = std::vector<StillRange>;

struct IRenderableExtendedStillInfo : ZylUnknown {
  static constexpr Zyl::InterfaceID kIID{0xbad4db3c, 0x0115, 0x4d7b, {0xac, 0x36, 0x61, 0xe2, 0xd9, 0xf6, 0xba, 0x49}};

  // Slot 5: the still range that holds the time, else (time, time); answers a result code.
  virtual Zyl::ResultCode GetExtendedStillRange(nuvmediatypes::TickTime inTime, StillRange& outRange) = 0;
  // Slot 6: appends the still ranges that overlap [inStart, inEnd), cut to that span.
  virtual void GetExtendedStillRanges(nuvmediatypes::TickTime inStart, nuvmediatypes::TickTime inEnd,
                                      StillRangeVector& ioRanges) = 0;
};

}  // namespace Quor
