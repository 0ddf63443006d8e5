#include "HostProcess.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>

#include "PluginLibrary.h"
#include "Tov/ApplicationType.h"

namespace veyrahost {
namespace {

// VEYRA_PLUGIN, else the plug-in one folder above this module (build/lib beside
// build/lib/gstreamer-1.0), as a host finds the plug-ins it ships with.
std::string PluginPathBesideModule() {
  if (const char* path = std::getenv("VEYRA_PLUGIN"); path && *path) return path;
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&PluginPathBesideModule), &info) == 0 || !info.dli_fname)
    return VEYRA_PLUGIN_SONAME;
  return (std::filesystem::path(info.dli_fname).parent_path().parent_path() / VEYRA_PLUGIN_SONAME).string();
}

}  // namespace

std::mutex& HostProcess::Mutex() {
  static std::mutex mutex;
  return mutex;
}

HostSession& HostProcess::SessionLocked() {
  // Shut down at process exit, after every element has let its clip go.
  static HostSession session(std::nullopt, PluginPathBesideModule());
  return session;
}

LinkedClip HostProcess::Import(const std::string& projectPath, const std::optional<std::string>& source,
                                          std::optional<std::int32_t> hostKind) {
  const std::lock_guard lock(Mutex());
  HostSession& session = SessionLocked();
  if (hostKind) session.SetHostKind(*hostKind);
  return LinkedClip::Open(session, projectPath, source, false);
}

}  // namespace veyrahost
