/*
 * Sends messages through the shared StationHub, either queued for the UI thread or delivered on
 * the caller's thread before returning. ManagedStation ties a registration to an object's
 * lifetime.
 */
#include "Zyl/StationUtils.h"

#include <memory>

#include "StationHub.h"

namespace Zyl {

void StationUtils::PostMessageToUIThread(const StationID& station, const Message& message, bool /*flag*/) {
  // The queue owns a clone, because the caller's message may be gone by the time it is delivered.
  StationHub::Instance().Post(station, std::unique_ptr<Message>(message.Clone()));
}

void StationUtils::BroadcastMessage(const StationID& station, const Message& message) {
  StationHub::Instance().Deliver(station, message);
}

void StationUtils::FlushUIThread() { StationHub::Instance().Flush(); }

bool StationUtils::IsUIThread() { return StationHub::IsUIThread(); }

StationUtils::ManagedStation::ManagedStation() : ManagedStation(StationRegistry::UniqueStationID()) {}

StationUtils::ManagedStation::ManagedStation(StationID station) : mStation(std::move(station)) {
  StationRegistry::RegisterStation(mStation);
}

// Ends the registration only; subscriptions stay until Unsubscribe.
StationUtils::ManagedStation::~ManagedStation() { StationRegistry::DisposeStation(mStation); }

}  // namespace Zyl
