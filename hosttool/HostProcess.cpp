#include "HostProcess.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>

#include "PluginLibrary.h"
#include "ProjectWarnings.h"
#include "Tov/ApplicationType.h"

namespace veyrahost {
namespace {

// VEYRA_PLUGIN, else the plug-in one folder above this module (build/lib beside
// build/lib/gstreamer-1.0 and build/lib/mlt-7), as a host finds the plug-ins it ships
// with; a module loaded through a link counts where the link leads. With no plug-in
// there (a module installed into the framework's own folder), its soname, which the
// dynamic loader finds through the module's run path or the system's library path.
std::string PluginPathBesideModule() {
  if (const char* path = std::getenv("VEYRA_PLUGIN"); path && *path) return path;
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&PluginPathBesideModule), &info) == 0 || !info.dli_fname)
    return VEYRA_PLUGIN_SONAME;
  std::error_code error;
  std::filesystem::path module = std::filesystem::canonical(info.dli_fname, error);
  if (error) module = info.dli_fname;
  const std::filesystem::path beside = module.parent_path().parent_path() / VEYRA_PLUGIN_SONAME;
  return std::filesystem::exists(beside, error) ? beside.string() : VEYRA_PLUGIN_SONAME;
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

const TraceReasons& HostProcess::LinkBreaks() {
  static const LinkBreakReasons breaks;
  return breaks;
}

std::string HostProcess::LinkBreak() { return LinkBreaks().Last(); }

LinkedClip HostProcess::Import(const std::string& projectPath, const std::optional<std::string>& source,
                              std::optional<std::int32_t> hostKind, std::vector<std::string>* warnings) {
  LinkBreaks();
  const std::lock_guard lock(Mutex());
  HostSession& session = SessionLocked();
  if (hostKind) session.SetHostKind(*hostKind);
  // Imports are serialised, so the warnings heard meanwhile are this project's.
  const ProjectWarnings heard;
  LinkedClip clip = LinkedClip::Open(session, projectPath, source, false);
  if (warnings) *warnings = heard.Lines();
  return clip;
}

}  // namespace veyrahost
