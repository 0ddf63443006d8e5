#pragma once
// One fetch of an owner's data shared by all its callers (still ranges, timeline data).
// The owner keeps this next to the data, guarded by the owner's mutex; the gate starts
// open and the data starts stale (still to be fetched).
//
//   GateOpener opener;
//   { ScopedLock lock(mMutex);
//     if (mFetch.TakeStaleLocked() && requestDue) opener = mFetch.BeginFetchLocked(); }
//   mFetch.SendAndWait(std::move(opener), [&](GateOpener handlers) {
//     source->SendRequest(request, [handlers, this](auto& reply, auto) {
//         handlers.Finish([&] { ScopedLock lock(mMutex); Store(reply); }); },
//       [handlers](auto...) { handlers.Open(); }); });
//
// The stale flag is cleared by the first caller that finds it set, whether it sends or
// not, so a failed or skipped fetch is not repeated until MarkStaleLocked. Callers
// that come while a fetch runs wait for it; callers that come after pass at once. A
// reply stores its data only if nothing was marked stale since its fetch began.
#include <cstdint>
#include <utility>

#include "link/GateOpener.h"

namespace VeyraMedia {

class OwnerFetchGate {
 public:
  OwnerFetchGate();

  // Owner's mutex held. Answers whether the data was stale, and clears the flag.
  bool TakeStaleLocked();
  // Owner's mutex held. The data must be fetched again by the next caller, and the
  // reply of a fetch begun before describes what was: it is no longer current.
  void MarkStaleLocked() {
    mStale = true;
    ++mGeneration;
  }
  bool IsStaleLocked() const { return mStale; }
  // Owner's mutex held. Taken when a fetch begins; its reply is stored only while
  // IsCurrentLocked(it) holds, so that a late reply never replaces newer data.
  std::uint64_t GenerationLocked() const { return mGeneration; }
  bool IsCurrentLocked(std::uint64_t generation) const { return generation == mGeneration; }

  // Owner's mutex held, by the caller that took the stale flag and will send: closes
  // the gate and answers the opener that the request's handlers end with. If every
  // copy of the opener goes without finishing, the gate opens then.
  GateOpener BeginFetchLocked();

  // Waits without limit until no fetch is under way. Call holding no lock. Any thread.
  void Wait() const { mGate->PassThrough(-1); }

  // When `opener` is set, takes it from the caller and starts the fetch with
  // send(opener); send hands it to the request's handlers and keeps no copy, so that
  // handlers dropped unanswered open the gate. Then waits as Wait. Holding no lock.
  template <class Send>
  void SendAndWait(GateOpener&& opener, Send&& send) const {
    if (opener) std::forward<Send>(send)(std::exchange(opener, GateOpener()));
    Wait();
  }

 private:
  CallGate mGate;
  bool mStale = true;
  std::uint64_t mGeneration = 0;
};

}  // namespace VeyraMedia
