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
  // This stand-in delivers every posted message, in post order, whatever the flag: it
  // never merges or drops a waiting message, so that one station shared by many senders
  // (the progress station of every clip) loses nothing and keeps each sender's order.
  // Any thread.
  static void PostMessageToUIThread(const StationID& station, const Message& message, bool flag);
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
