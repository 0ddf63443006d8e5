#pragma once
// Binding a listening Unix socket at a path, safely: the folder must be private, a
// stale socket (nobody listens) is removed, anything else at the path is refused.
#include <string>

#include "linkwire/UniqueFd.h"

namespace veyra::renderserver {

// Throws std::runtime_error naming the path and the reason.
wire::UniqueFd ListenAt(const std::string& path);

}  // namespace veyra::renderserver
