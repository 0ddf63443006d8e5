/*
 * Starts with an open gate, so Wait passes at once until BeginFetchLocked closes it and hands out
 * its opener.
 */
#include "link/OwnerFetchGate.h"

#include <boost/make_shared.hpp>

namespace VeyraMedia {

OwnerFetchGate::OwnerFetchGate() : mGate(boost::make_shared<nuvcore::threads::Gate>(true)) {}

bool OwnerFetchGate::TakeStaleLocked() {
  const bool stale = mStale;
  mStale = false;
  return stale;
}

GateOpener OwnerFetchGate::BeginFetchLocked() {
  mGate->Close();
  return GateOpener(mGate);
}

}  // namespace VeyraMedia
