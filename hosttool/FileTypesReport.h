#pragma once
// Prints the file types a media module accepts for the current host kind: a heading,
// then one line per type with the code as four characters and in hex, the label and
// the pattern. Single-threaded.
#include <cstdint>
#include <ostream>

#include "Ketl/IMediaModule.h"

namespace veyrahost {

void PrintFileTypes(Ketl::IMediaModule& module, std::int32_t hostKind, std::ostream& out);

}  // namespace veyrahost
