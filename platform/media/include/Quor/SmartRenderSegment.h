#pragma once
// One piece of a sequence that smart rendering may take over unchanged, and the host's
// map of them keyed by time.
#include <cstdint>

#include "nuvcore/utility/SmallBlockAllocator.h"
#include "nuvcore/utility/Strings.h"
#include "nuvmediatypes/Time.h"

namespace Quor {

struct SmartRenderSegment {
  std::uint32_t ClipID = 0;
  nuvmediatypes::TickTime StartTime;
  nuvmediatypes::TickTime EndTime;
  nuvmediatypes::TickTime SegmentOffset;
  nuvmediatypes::TickTime ClipStartTime;
  nuvmediatypes::TickTime ClipEndTime;
  nuvcore::utility::UTF16String ClipPath;
  nuvmediatypes::TickTime MediaStartTime;
  nuvmediatypes::TickTime MediaEndTime;

  friend bool operator==(const SmartRenderSegment&, const SmartRenderSegment&) = default;
};

using SmartRenderSegmentMap = nuvcore::utility::SmallBlockAllocator::map<nuvmediatypes::TickTime, SmartRenderSegment>;

}  // namespace Quor
