/*
 * Works out which plug-in was loaded and decides whether this tool can drive it. Of asks the
 * loader for the library's link map, reads the soname from its dynamic section, and takes the full
 * version from the file name once links are resolved. Check then compares both with the tool's own
 * version, the soname first. A version that cannot be told stays empty and is not by itself a
 * reason to refuse.
 */
#include "PluginVersion.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "HostError.h"
#include "PluginLibrary.h"

namespace veyrahost {

namespace {

constexpr std::string_view kSonamePrefix = "libVeyraMedia.so.";

struct Version {
  int major = 0;
  int minor = 0;
};

// The whole text has to be a number: "1a" and the empty text give nothing.
std::optional<int> Number(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "X.Y..." as major and minor.
std::optional<Version> Parse(std::string_view text) {
  const auto dot = text.find('.');
  const auto major = Number(text.substr(0, dot));
  if (!major) return std::nullopt;
  // A minor of -1 marks a text with no dot, so "0" gives {0, -1} and the caller can tell it from
  // "0.0".
  if (dot == std::string_view::npos) return Version{*major, -1};
  const std::string_view rest = text.substr(dot + 1);
  const auto minor = Number(rest.substr(0, rest.find('.')));
  if (!minor) return std::nullopt;
  return Version{*major, *minor};
}

// The DT_SONAME of the loaded object; the loader has already relocated DT_STRTAB.
std::string SonameOf(const link_map& map) {
  // DT_SONAME holds an offset into the string table, not a pointer, and the entries may come in
  // either order. Both are therefore collected before they are added together.
  const char* strings = nullptr;
  std::optional<ElfW(Xword)> soname;
  for (const ElfW(Dyn)* entry = map.l_ld; entry && entry->d_tag != DT_NULL; ++entry) {
    if (entry->d_tag == DT_STRTAB) strings = reinterpret_cast<const char*>(entry->d_un.d_ptr);
    if (entry->d_tag == DT_SONAME) soname = entry->d_un.d_val;
  }
  if (!strings || !soname) return {};
  return strings + *soname;
}

// "version 0.1.0 (soname libVeyraMedia.so.0)".
std::string Describe(const PluginVersion& plugin) {
  std::string text = plugin.version ? "version " + *plugin.version : std::string("of unknown version");
  return text + (plugin.soname.empty() ? " (no soname)" : " (soname " + plugin.soname + ")");
}

}  // namespace

const char* ToolVersion() { return VEYRA_VERSION; }

PluginVersion PluginVersion::Of(const PluginLibrary& library) {
  PluginVersion out;
  out.file = library.Path();
  link_map* map = nullptr;
  if (::dlinfo(library.Handle(), RTLD_DI_LINKMAP, &map) == 0 && map) {
    // The loader's name is the path it really opened, which matters when the library was asked for
    // by bare name and found by search.
    if (map->l_name && *map->l_name) out.file = map->l_name;
    out.soname = SonameOf(*map);
  }
  std::error_code error;
  // The soname is usually a link, so libVeyraMedia.so.0 may lead to libVeyraMedia.so.0.1.0, and
  // only the latter name tells the version. If resolving fails, the unresolved path is kept.
  const auto resolved = std::filesystem::canonical(out.file, error);
  if (!error) out.file = resolved.string();
  const std::string name = std::filesystem::path(out.file).filename().string();
  if (name.starts_with(kSonamePrefix)) {
    const std::string_view tail = std::string_view(name).substr(kSonamePrefix.size());
    const auto parsed = Parse(tail);
    // Two dots are required, so a tail of "0.1.0" is taken as the version while "0" or "0.1"
    // leaves it empty.
    if (parsed && parsed->minor >= 0 && std::count(tail.begin(), tail.end(), '.') == 2) out.version = std::string(tail);
  }
  return out;
}

void PluginVersion::Check() const {
  // The result is used unchecked, so VEYRA_VERSION must begin with a numeric major and minor.
  const Version tool = *Parse(VEYRA_VERSION);
  const std::string wanted = std::string(kSonamePrefix) + std::to_string(tool.major);
  const std::string refusal = "The plug-in at " + file + " is " + Describe(*this) + "; veyra-host " + VEYRA_VERSION +
                              " drives " + wanted;
  if (soname != wanted) throw HostError(Zyl::kResult_NotSupported, refusal + ".");
  // With no version in the file name, the matching soname is enough.
  if (!version) return;
  const auto plugin = Parse(*version);
  // Tool 0.1.0 accepts plug-in 0.1.7 but not 0.2.0; from major 1 on the minor version no longer
  // matters, so 1.2 accepts 1.5.
  const bool compatible = plugin && plugin->major == tool.major && (tool.major != 0 || plugin->minor == tool.minor);
  if (!compatible) {
    throw HostError(Zyl::kResult_NotSupported,
                    refusal + " " + std::to_string(tool.major) + "." + std::to_string(tool.minor) +
                        ".x (before 1.0 only the same minor version fits).");
  }
}

void WriteVersions(const PluginVersion& plugin, std::ostream& out) {
  out << "veyra-host " << VEYRA_VERSION << "\n";
  out << "plug-in " << Describe(plugin) << ": " << plugin.file << "\n";
}

}  // namespace veyrahost
