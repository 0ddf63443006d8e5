/*
 * Tracks cancels under one mutex, in the order Begin, IsCancelled, End; a cancel that precedes
 * Begin finds nothing to mark.
 */
#include "RenderCancels.h"

namespace veyra::renderserver {

void RenderCancels::Begin(std::uint64_t callID, const nuvcore::utility::Guid& requestID) {
  std::lock_guard lock(mMutex);
  mRenders[callID] = Render{requestID, false};
}

std::size_t RenderCancels::Cancel(const nuvcore::utility::Guid& requestID) {
  std::lock_guard lock(mMutex);
  std::size_t marked = 0;
  // Several calls may share a request identifier, so the whole map is searched. With calls 7 and 9
  // under one identifier, both are marked and 2 is returned.
  for (auto& [callID, render] : mRenders) {
    if (render.requestID != requestID) continue;
    render.cancelled = true;
    ++marked;
  }
  return marked;
}

bool RenderCancels::IsCancelled(std::uint64_t callID) const {
  std::lock_guard lock(mMutex);
  const auto it = mRenders.find(callID);
  return it != mRenders.end() && it->second.cancelled;
}

void RenderCancels::End(std::uint64_t callID) {
  std::lock_guard lock(mMutex);
  mRenders.erase(callID);
}

std::size_t RenderCancels::InFlightCount() const {
  std::lock_guard lock(mMutex);
  return mRenders.size();
}

}  // namespace veyra::renderserver
