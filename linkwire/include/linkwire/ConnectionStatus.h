#pragma once
// The status that every asynchronous link-client callback receives first.
// 0 is success; every other value is a failure. The named failures below are the
// ones this client and its render servers answer; callers need only test for 0.
#include <cstdint>

namespace veyra {

using ConnectionStatus = std::int32_t;

inline constexpr ConnectionStatus kConnectionStatus_Success = 0;
// A failure without a more precise reason.
inline constexpr ConnectionStatus kConnectionStatus_Failed = -1;
// The object that the call was made on was destroyed before the answer came.
inline constexpr ConnectionStatus kConnectionStatus_ObjectDestroyed = -2;
// The link client was shut down (LinkClient::Shutdown) before the answer came.
inline constexpr ConnectionStatus kConnectionStatus_ClientShutDown = -3;
// The project, file, source or renderer named by the call does not exist.
inline constexpr ConnectionStatus kConnectionStatus_NotFound = -4;
// The server does not offer this operation or this kind of project or file.
inline constexpr ConnectionStatus kConnectionStatus_Unsupported = -5;
// The render was cancelled (VideoRenderer::CancelVideoRender).
inline constexpr ConnectionStatus kConnectionStatus_Cancelled = -6;
// The input was malformed or outside the server's limits (see docs/link-project-format.md).
inline constexpr ConnectionStatus kConnectionStatus_BadInput = -7;
// The transport to the render server failed.
inline constexpr ConnectionStatus kConnectionStatus_TransportFailed = -8;
// A shared-memory block could not be made (server) or mapped (client) for want of a
// resource: descriptors (EMFILE, ENFILE) or memory and mappings (ENOMEM). The call may
// succeed once the caller gives back blocks it holds (cached frames).
inline constexpr ConnectionStatus kConnectionStatus_OutOfResources = -9;
// The link to the render server broke while the call waited, or before it was made:
// the server's process died, it closed the connection, or its socket broke. Every
// later call on objects made over that link answers this at once; opening the item
// again reaches a server again (a new one, when the link client starts it).
inline constexpr ConnectionStatus kConnectionStatus_ServerLost = -10;

}  // namespace veyra
