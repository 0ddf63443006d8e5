// Start-up, shut-down and the small library-wide services.
#include <cstdlib>
#include <mutex>
#include <string>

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
#include "nuvcore/config/SettingWarning.h"
#include "nuvcore/debug/DebugDatabase.h"
#include "nuvcore/utility/NearestNames.h"

namespace VeyraMedia {
namespace {

constexpr std::u8string_view kOwnProjectTypeKey = u8"AllowVeyraToOwnProjectType";

// The debug entries the plug-in reads: one from VEYRA_DEBUG_DB that it does not know, or
// a value it cannot take, is said once, so that a misspelt setting is not taken for
// one that does nothing.
void WarnAboutDebugEntries() {
  static std::once_flag once;
  std::call_once(once, [] {
    const auto& database = nuvcore::debug::DebugDatabase::Instance();
    const std::string known = nuvcore::utility::ToStdString(kOwnProjectTypeKey);
    const char* setting = std::getenv("VEYRA_DEBUG_DB");
    for (const std::string& key : database.EnvironmentKeys()) {
      if (key == known) continue;
      const std::string guess = nuvcore::utility::DidYouMean(nuvcore::utility::NearestNames(key, {known}));
      nuvcore::config::WarnAboutSetting("VEYRA_DEBUG_DB", setting ? setting : "",
                                        "names \"" + key + "\", an entry the plug-in does not read (" +
                                            (guess.empty() ? "it reads " + known : guess) +
                                            "); that entry does nothing");
    }
    const auto value = database.GetEntry(kOwnProjectTypeKey, u8"false");
    if (value != u8"true" && value != u8"false")
      nuvcore::config::WarnAboutSetting("VEYRA_DEBUG_DB entry " + known, nuvcore::utility::ToStdString(nuvcore::utility::View(value)),
                                        "is neither true nor false; it counts as false");
  });
}

void StartUp(LibraryState& state) {
  Zyl::ClassFactory::RegisterZylClass(kVeyraMediaModuleClassID, "kVeyraMediaModuleClassID", "VeyraMediaModule",
                                      VeyraMediaModule::CreateInstance, ZylGetClassCategories);
  auto registry = Zyl::CreateClassInstanceRef<Ketl::IMediaModuleRegistry>(kMediaModuleRegistryClassID);
  auto module = Zyl::CreateClassInstanceRef<Ketl::IMediaModule>(kVeyraMediaModuleClassID);
  if (!registry) throw Zyl::NullInterfaceException();
  registry->RegisterMediaModule(module);
  Zyl::StationRegistry::RegisterStation(state.progressStation);
  WarnAboutDebugEntries();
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
  return nuvcore::debug::DebugDatabase::Instance().GetEntry(kOwnProjectTypeKey, u8"") == u8"true";
}

}  // namespace VeyraMedia
