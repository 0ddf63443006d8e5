#pragma once
// Sending messages to stations, and the host's UI thread. The UI thread is one thread
// that the foundation starts on first use; it delivers posted messages one at a time,
// in the order they were posted, to the subscribers of their station.
#include "Zyl/Message.h"
#include "Zyl/StationRegistry.h"

namespace Zyl {

class StationUtils {
 public:
  // Queues a clone of the message for delivery on the UI thread and returns at once.
  // With `supersede` true, the message replaces a message of the same type for the same
  // station that was also posted with `supersede` true and is still waiting, and takes
  // its place in the queue (a later progress message replaces an older one; a second
  // deleted message does not pile up). Any thread.
  static void PostMessageToUIThread(const StationID& station, const Message& message, bool supersede);
  // Delivers the message now, on the calling thread, to the station's subscribers, and
  // returns after the last of them. Nothing happens for a station that does not exist.
  // Any thread.
  static void BroadcastMessage(const StationID& station, const Message& message);

  // Stand-in extensions for the host tool and tests.
  // Waits until every message posted before the call has been delivered (or dropped).
  // On the UI thread itself it returns at once. Any thread.
  static void FlushUIThread();
  static bool IsUIThread();

  // A station of the caller's own, registered for the object's life: a fresh identifier
  // (or the one given) registered at construction and disposed at destruction.
  // Not copyable; GetStationID may be called from any thread.
  class ManagedStation {
   public:
    ManagedStation();
    explicit ManagedStation(StationID station);
    ~ManagedStation();
    ManagedStation(const ManagedStation&) = delete;
    ManagedStation& operator=(const ManagedStation&) = delete;

    const StationID& GetStationID() const { return mStation; }

   private:
    StationID mStation;
  };
};

}  // namespace Zyl
