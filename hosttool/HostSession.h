#pragma once
// One run of the host: host start-up (the media-module registry class, the host kind),
// the plug-in loaded and bound, Initialize called; the destructor calls Shutdown and
// lets the UI thread deliver what was posted. Single-threaded use.
#include <cstdint>
#include <optional>
#include <string>

#include "Ketl/IMediaModule.h"
#include "PluginExports.h"
#include "PluginLibrary.h"
#include "Zyl/InterfaceRef.h"

namespace veyrahost {

class HostSession {
 public:
  // Loads the plug-in from PluginPath(), or from `pluginPath` when given. Throws
  // HostError when the plug-in cannot be loaded or bound; exceptions of Initialize pass
  // through (and Shutdown is then not called).
  explicit HostSession(std::optional<std::int32_t> hostKind, const std::optional<std::string>& pluginPath = {});
  ~HostSession();
  HostSession(const HostSession&) = delete;
  HostSession& operator=(const HostSession&) = delete;

  const PluginExports& Exports() const { return mExports; }
  const PluginLibrary& Library() const { return mLibrary; }
  // Sets the host kind that Tov::GetApplicationType answers from now on.
  void SetHostKind(std::int32_t hostKind);
  // The plug-in's media module, found in the host's registry by its file type code;
  // throws HostError when the plug-in registered none.
  Zyl::InterfaceRef<Ketl::IMediaModule> FindModule() const;

 private:
  PluginLibrary mLibrary;
  PluginExports mExports;
};

}  // namespace veyrahost
