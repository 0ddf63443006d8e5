#pragma once
// How a typed server reaches its render server. CreateVeyraServer takes 0 (the
// default local server) or 1 (the alternate local server that host kind 8 uses);
// Connect takes -1 (use the type the server was created with). With the in-process
// and socket transports both local types reach the same engine.
#include <cstdint>

namespace veyra {

using ServerConnectionType = std::int32_t;

inline constexpr ServerConnectionType kServerConnectionType_AsCreated = -1;
inline constexpr ServerConnectionType kServerConnectionType_Local = 0;
inline constexpr ServerConnectionType kServerConnectionType_AlternateLocal = 1;

}  // namespace veyra
