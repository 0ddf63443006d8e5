#pragma once
// The plug-in's exports, bound by their mangled C++ names: the one place where the host
// tool binds them. A later command that needs another export adds its pointer here and
// its name in PluginExports.cpp.
#include "VeyraMedia/Exports.h"
#include "VeyraMedia/PreferencesExports.h"

namespace veyrahost {

class PluginLibrary;

struct PluginExports {
  decltype(&VeyraMedia::Initialize) Initialize = nullptr;
  decltype(&VeyraMedia::Shutdown) Shutdown = nullptr;
  decltype(&VeyraMedia::GetProgressStation) GetProgressStation = nullptr;
  decltype(&VeyraMedia::AllowVeyraToOwnProjectType) AllowVeyraToOwnProjectType = nullptr;
  decltype(&VeyraMedia::SetSelectSource) SetSelectSource = nullptr;
  decltype(&VeyraMedia::SelectSource) SelectSource = nullptr;
  decltype(&VeyraMedia::IsMediaVeyra) IsMediaVeyra = nullptr;
  decltype(&VeyraMedia::GetProjectItemsFromProject) GetProjectItemsFromProject = nullptr;
  decltype(&VeyraMedia::PrefsToSourceIDAsString) PrefsToSourceIDAsString = nullptr;
  decltype(&VeyraMedia::PrefsToApplicationSpecificRenderOptions) PrefsToApplicationSpecificRenderOptions = nullptr;

  // Binds every export above; throws HostError naming the first one missing.
  static PluginExports Bind(const PluginLibrary& library);
};

}  // namespace veyrahost
