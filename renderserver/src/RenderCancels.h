#pragma once
// The renders of one video renderer that are in flight (received, not yet answered),
// by call number, and whether a cancel came for each. A record lives from the
// render's arrival until its answer; a cancel marks the renders in flight with its
// request identifier and is dropped when there is none, so a cancel never outlives
// its render and the records never outnumber the calls in flight. Thread-safe.
#include <cstdint>
#include <map>
#include <mutex>

#include "nuvcore/utility/Guid.h"

namespace veyra::renderserver {

class RenderCancels {
 public:
  // A render arrived (in arrival order, before it is queued).
  void Begin(std::uint64_t callID, const nuvcore::utility::Guid& requestID);
  // A cancel arrived: marks the renders in flight with that identifier; answers how many.
  std::size_t Cancel(const nuvcore::utility::Guid& requestID);
  bool IsCancelled(std::uint64_t callID) const;
  // The render was answered.
  void End(std::uint64_t callID);
  std::size_t InFlightCount() const;

 private:
  struct Render {
    nuvcore::utility::Guid requestID;
    bool cancelled = false;
  };
  mutable std::mutex mMutex;
  std::map<std::uint64_t, Render> mRenders;
};

}  // namespace veyra::renderserver
