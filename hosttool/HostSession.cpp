/*
 * Starts the plug-in in a fixed order: registry class and host kind, library load, export binding,
 * version check, then Initialize. The destructor undoes the start while the library member still
 * exists, and FindModule looks in the host's registry for the module registered by the plug-in.
 */
#include "HostSession.h"

#include "HostError.h"
#include "Ketl/MediaModuleRegistry.h"
#include "PluginVersion.h"
#include "Tov/ApplicationType.h"
#include "Zyl/ClassFactory.h"
#include "Zyl/StationUtils.h"

namespace veyrahost {
namespace {

// The file type code of the Veyra media module, "VYRM".
constexpr std::uint32_t kVeyraModuleCode = 0x5659524D;

// Called from the member initialiser list, because the registry class and host kind must be in
// place before the library loads.
PluginLibrary StartHost(std::optional<std::int32_t> hostKind, const std::optional<std::string>& pluginPath) {
  Ketl::MediaModuleRegistry::RegisterClass();
  if (hostKind) Tov::SetApplicationType(*hostKind);
  return pluginPath ? PluginLibrary::Load(*pluginPath) : PluginLibrary::Load();
}

}  // namespace

HostSession::HostSession(std::optional<std::int32_t> hostKind, const std::optional<std::string>& pluginPath)
    : mLibrary(StartHost(hostKind, pluginPath)), mExports(PluginExports::Bind(mLibrary)) {
  PluginVersion::Of(mLibrary).Check();
  const Zyl::ResultCode result = mExports.Initialize();
  if (Zyl::Failed(result)) throw HostError(result, "The plug-in failed to start.");
}

// Flushes after Shutdown, so work posted during the shutdown is delivered too, before the members
// are destroyed.
HostSession::~HostSession() {
  mExports.Shutdown();
  Zyl::StationUtils::FlushUIThread();
}

void HostSession::SetHostKind(std::int32_t hostKind) { Tov::SetApplicationType(hostKind); }

Zyl::InterfaceRef<Ketl::IMediaModule> HostSession::FindModule() const {
  auto registry = Zyl::CreateClassInstanceRef<Ketl::IMediaModuleRegistry>(Ketl::kMediaModuleRegistryClassID);
  if (!registry) throw HostError(Zyl::kResult_NoInterface, "The host's media-module registry is not available.");
  auto module = registry->FindMediaModule(kVeyraModuleCode);
  if (!module) throw HostError(Zyl::kResult_Failure, "The plug-in registered no media module.");
  return module;
}

}  // namespace veyrahost
