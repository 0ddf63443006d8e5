/*
 * Finds the plug-in's shared library, opens it and looks up its symbols, turning a loader failure
 * into a HostError.
 */
#include "PluginLibrary.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "HostError.h"

namespace veyrahost {

std::string PluginPath() {
  // An empty variable counts as unset.
  if (const char* path = std::getenv("VEYRA_PLUGIN"); path && *path) return path;
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  // A bare name without a slash makes dlopen search the system's library paths.
  if (error) return VEYRA_PLUGIN_SONAME;
  // A program at /opt/x/bin/tool looks in /opt/x/lib.
  return (program.parent_path().parent_path() / "lib" / VEYRA_PLUGIN_SONAME).string();
}

PluginLibrary PluginLibrary::Load() { return Load(PluginPath()); }

PluginLibrary PluginLibrary::Load(const std::string& path) {
  // RTLD_NOW resolves the library's undefined functions here, so a missing one fails the load and
  // not a later call. RTLD_LOCAL keeps its symbols from serving libraries loaded afterwards.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    throw HostError(Zyl::kResult_FileNotFound,
                    "The plug-in could not be loaded from " + path + ": " + (why ? why : "unknown error") +
                        ". Set VEYRA_PLUGIN to the path of libVeyraMedia.so.");
  }
  return PluginLibrary(handle, path);
}

void* PluginLibrary::Symbol(const char* mangledName) const {
  ::dlerror();
  void* address = ::dlsym(mHandle, mangledName);
  if (!address)
    throw HostError(Zyl::kResult_NotSupported,
                    std::string("The plug-in at ") + mPath + " does not export " + mangledName + ".");
  return address;
}

}  // namespace veyrahost
