// Start-up, shut-down and the small library-wide services.
#include "Ketl/IMediaModule.h"
#include "Ketl/MediaModuleRegistry.h"
#include "VeyraMedia/ClassIDs.h"
#include "VeyraMedia/Exports.h"
#include "Zyl/ClassFactory.h"
#include "Zyl/Exceptions.h"
#include "Zyl/StationRegistry.h"
#include "entry/LibraryState.h"
#include "host/TraceLine.h"
#include "module/VeyraMediaModule.h"
#include "nuvcore/debug/DebugDatabase.h"

namespace VeyraMedia {
namespace {

void StartUp(LibraryState& state) {
  // Registered first, because the module below is created through this class identifier.
  Zyl::ClassFactory::RegisterZylClass(kVeyraMediaModuleClassID, "kVeyraMediaModuleClassID", "VeyraMediaModule",
                                      VeyraMediaModule::CreateInstance, ZylGetClassCategories);
  auto registry = Zyl::CreateClassInstanceRef<Ketl::IMediaModuleRegistry>(kMediaModuleRegistryClassID);
  auto module = Zyl::CreateClassInstanceRef<Ketl::IMediaModule>(kVeyraMediaModuleClassID);
  // Thrown before the module is handed over and the station registered, so a host without a
  // registry gets neither.
  if (!registry) throw Zyl::NullInterfaceException();
  registry->RegisterMediaModule(module);
  Zyl::StationRegistry::RegisterStation(state.progressStation);
}

}  // namespace

Zyl::ResultCode Initialize() {
  auto& state = LibraryState::Get();
  // The old count decides: 0 runs StartUp, while 1 becomes 2 and answers success at once.
  if (state.useCount++ != 0) return Zyl::kResult_Success;
  try {
    StartUp(state);
  } catch (...) {
    // A failed start-up must not leave the library looking started: the next
    // Initialize tries again instead of answering success with nothing registered.
    --state.useCount;
    throw;
  }
  return Zyl::kResult_Success;
}

void Shutdown() {
  auto& state = LibraryState::Get();
  // Keeps the count from reaching -1, which the next Initialize would take for a started library
  // and skip StartUp.
  if (state.useCount == 0) {
    VEYRA_TRACE_LINE(0, "Shutdown without a matching Initialize ignored, use count ", state.useCount);
    return;
  }
  // After two Initialize calls the first Shutdown goes from 2 to 1 and stops here; the second
  // reaches 0 and tears down.
  if (--state.useCount != 0) return;
  Zyl::StationRegistry::DisposeStation(state.progressStation);
  // Swapping leaves state.selector empty before the old function is destroyed at the end of the
  // scope.
  SelectSourceFunction previous;
  previous.swap(state.selector);
}

nuvcore::utility::ImmutableString GetProgressStation() { return LibraryState::Get().progressStation; }

bool AllowVeyraToOwnProjectType() {
  return nuvcore::debug::DebugDatabase::Instance().GetEntry(u8"AllowVeyraToOwnProjectType", u8"") == u8"true";
}

}  // namespace VeyraMedia
