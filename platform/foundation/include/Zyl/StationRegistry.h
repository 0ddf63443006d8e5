#pragma once
// Stations: named mailboxes for host messages. A station exists between RegisterStation
// and DisposeStation. Messages posted or broadcast to a station that does not exist are
// dropped, and so are posted messages whose station is disposed before their turn. Receivers subscribe to a station by identifier (also
// before it exists); every subscriber of a station gets each message delivered to it.
// Thread-safe; handlers run outside the registry's lock.
#include <boost/function.hpp>
#include <cstdint>

#include "Zyl/Message.h"
#include "nuvcore/utility/ImmutableString.h"

namespace Zyl {

using StationID = nuvcore::utility::ImmutableString;
// Called once, on the registering thread, right after the station is registered.
using StationFactory = boost::function<void(const StationID& station)>;
using MessageHandler = boost::function<void(const Message& message)>;
using SubscriptionID = std::uint64_t;

class StationRegistry {
 public:
  // A fresh identifier, unique in the process ("station-" and a random GUID). Any thread.
  static StationID UniqueStationID();
  // Registers a station. An empty identifier or one already registered is refused:
  // the answer is false and nothing changes. Any thread.
  static bool RegisterStation(const StationID& station, const StationFactory& factory = StationFactory());
  // Removes the station; messages still waiting for it are dropped when their turn
  // comes. Answers false when it was not registered. Any thread.
  static bool DisposeStation(const StationID& station);
  static bool IsRegistered(const StationID& station);

  // Stand-in extensions for the host tool and tests.
  // Adds a receiver of the station's messages; answers its handle (never 0), or 0 for
  // an empty handler. Handlers of posted messages run on the UI thread (StationUtils).
  static SubscriptionID Subscribe(const StationID& station, MessageHandler handler);
  // Removes a receiver. When its handler is running on another thread, waits until that
  // call has returned, so the handler's state may be destroyed afterwards. Any thread,
  // also from inside the handler.
  static void Unsubscribe(SubscriptionID subscription);
};

}  // namespace Zyl
