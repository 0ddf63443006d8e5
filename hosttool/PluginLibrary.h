#pragma once
// The plug-in library loaded at run time. Found at the path in VEYRA_PLUGIN, else at
// ../lib/libVeyraMedia.so.MAJOR (its soname) beside the running program. Move-only; unloading is left to
// process exit, because the host's registries keep objects of the plug-in until then.
#include <string>

namespace veyrahost {

class PluginLibrary {
 public:
  // Loads the library from PluginPath(), or from `path`; throws HostError with the
  // loader's message when it cannot.
  static PluginLibrary Load();
  static PluginLibrary Load(const std::string& path);
  // The address of an exported symbol by its (mangled) name; throws HostError naming
  // the symbol when the library does not export it.
  void* Symbol(const char* mangledName) const;
  const std::string& Path() const { return mPath; }
  // The loader's handle, for dlinfo.
  void* Handle() const { return mHandle; }

  PluginLibrary(PluginLibrary&&) = default;
  PluginLibrary& operator=(PluginLibrary&&) = default;

 private:
  PluginLibrary(void* handle, std::string path) : mHandle(handle), mPath(std::move(path)) {}
  void* mHandle = nullptr;
  std::string mPath;
};

// Where Load looks.
std::string PluginPath();

}  // namespace veyrahost
