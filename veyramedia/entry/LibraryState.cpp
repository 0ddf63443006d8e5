/*
 * Builds the one library state inside the first Get call, taking the station identifier before the
 * string tables are installed.
 */
#include "entry/LibraryState.h"

#include "Zyl/StationRegistry.h"
#include "resources/StringTables.h"

namespace VeyraMedia {

LibraryState& LibraryState::Get() {
  static LibraryState state;
  return state;
}

LibraryState::LibraryState() : progressStation(Zyl::StationRegistry::UniqueStationID()) { InstallStringTables(); }

LibraryState::~LibraryState() { selector.clear(); }

}  // namespace VeyraMedia
