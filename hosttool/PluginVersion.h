#pragma once
// Which plug-in the host tool loaded, told from the loaded file itself (its soname and
// the version in its file name), so that the plug-in's boundary needs no export for it.
// Single-threaded.
#include <optional>
#include <ostream>
#include <string>

namespace veyrahost {

class PluginLibrary;

struct PluginVersion {
  std::string file;                    // the loaded file, symbolic links resolved
  std::string soname;                  // empty when the file has none
  std::optional<std::string> version;  // "X.Y.Z" when the file name ends in it

  static PluginVersion Of(const PluginLibrary& library);

  // Throws HostError (0xa00f000c) unless this is a plug-in that this tool can drive: a
  // soname libVeyraMedia.so.MAJOR of the tool's major version and, where the file name
  // tells, a version compatible with the tool's (the same minor version before 1.0).
  void Check() const;
};

// The version of the host tool itself ("0.1.0").
const char* ToolVersion();

// "veyra-host 0.1.0" and a line naming the plug-in, its version, file and soname.
void WriteVersions(const PluginVersion& plugin, std::ostream& out);

}  // namespace veyrahost
