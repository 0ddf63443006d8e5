/*
 * Static front to the one StationHub of the process, adding unique IDs made from a fresh GUID and
 * an optional factory call on registration.
 */
#include "Zyl/StationRegistry.h"

#include "StationHub.h"
#include "nuvcore/utility/Guid.h"

namespace Zyl {

StationID StationRegistry::UniqueStationID() {
  return StationID("station-" + nuvcore::utility::Guid::CreateUnique().AsStdString());
}

bool StationRegistry::RegisterStation(const StationID& station, const StationFactory& factory) {
  // An empty or already registered ID returns false and the factory does not run. Otherwise it
  // runs after the hub's lock is released, so it can subscribe to the new station.
  if (!StationHub::Instance().Register(station)) return false;
  if (!factory.empty()) factory(station);
  return true;
}

bool StationRegistry::DisposeStation(const StationID& station) { return StationHub::Instance().Dispose(station); }

bool StationRegistry::IsRegistered(const StationID& station) { return StationHub::Instance().IsRegistered(station); }

SubscriptionID StationRegistry::Subscribe(const StationID& station, MessageHandler handler) {
  return StationHub::Instance().Subscribe(station, std::move(handler));
}

void StationRegistry::Unsubscribe(SubscriptionID subscription) { StationHub::Instance().Unsubscribe(subscription); }

}  // namespace Zyl
