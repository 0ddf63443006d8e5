#pragma once
// Resources carried by a loaded module (the plug-in library, a program), looked up by
// type and name in the module that holds a given address. On this platform a module is
// known by its load base (dladdr's dli_fbase), the counterpart of a module handle; a
// module makes its resources known while it is loaded with a ModuleResourceRegistration
// (a static object of its own). Types and names compare without regard to ASCII case,
// as resource lookups do ("kalo" finds "KALO"). Thread-safe.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "nuvcore/utility/Strings.h"

namespace nuvcore::utility {

// The load base of a module; null for no module.
using ModuleHandle = const void*;

// The module that holds `address` (code or data), or null when none does. Takes no
// reference on the module. Any thread.
ModuleHandle GetModuleHandleFromAddress(const void* address);

struct ModuleResource {
  std::u16string_view type;
  std::u16string_view name;
  std::string_view bytes;  // lives as long as the module (static data)
};

// Makes `resources` known as resources of the module holding `addressInModule` until
// destroyed. A module may register several sets; a lookup takes the first match in
// registration order. Not copyable or movable. Any thread.
class ModuleResourceRegistration {
 public:
  ModuleResourceRegistration(const void* addressInModule, std::span<const ModuleResource> resources);
  ~ModuleResourceRegistration();
  ModuleResourceRegistration(const ModuleResourceRegistration&) = delete;
  ModuleResourceRegistration& operator=(const ModuleResourceRegistration&) = delete;

 private:
  std::uint64_t mToken;
};

// Copies the bytes of the resource `name` of `type` in `module` into `out` (replacing its
// content) and answers true; answers false and leaves `out` untouched when the module
// has no such resource. An empty resource is found (true, `out` empty). Any thread.
bool GetBinaryFromModule(ModuleHandle module, std::u16string_view name, std::u16string_view type,
                         std::vector<std::uint8_t>& out);

}  // namespace nuvcore::utility
