/*
 * Caches per trace site whether its level is enabled, storing the flag before the change count so
 * that a matching count implies a stored flag.
 */
#include "host/TraceLine.h"

namespace VeyraMedia {

bool TraceSite::IsEnabled() {
  const std::uint32_t now = nuvcore::debug::TraceChangeCount();
  if (mChangeCount.load(std::memory_order_acquire) != now) {
    mEnabled.store(nuvcore::debug::TraceEnabled(kTraceCategory, mLevel, true), std::memory_order_relaxed);
    mChangeCount.store(now, std::memory_order_release);
  }
  return mEnabled.load(std::memory_order_relaxed);
}

}  // namespace VeyraMedia
