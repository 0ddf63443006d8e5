#pragma once
// Where the link client's own library lies, to find what is installed beside it.
#include <string>

namespace veyra {

// The folder of libveyralink.so with a trailing slash; empty when it cannot be told.
std::string LinkLibraryFolder();

}  // namespace veyra
