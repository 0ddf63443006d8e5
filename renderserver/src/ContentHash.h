#pragma once
// A 128-bit hash of a text as a GUID: two FNV-1a passes with different offsets.
// Deterministic across runs. Pure; thread-safe.
#include <string_view>

#include "nuvcore/utility/Guid.h"

namespace veyra::renderserver {

nuvcore::utility::Guid HashToGuid(std::string_view text);

}  // namespace veyra::renderserver
