/*
 * Finds the folder by asking the dynamic linker which file holds this very function;
 * "/opt/x/libveyralink.so" gives "/opt/x/".
 */
#include "LibraryLocation.h"

#include <dlfcn.h>

namespace veyra {

std::string LinkLibraryFolder() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&LinkLibraryFolder), &info) == 0 || !info.dli_fname) return {};
  const std::string path(info.dli_fname);
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace veyra
