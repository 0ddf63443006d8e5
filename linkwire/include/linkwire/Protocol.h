#pragma once
// Operation and member names of the link protocol, shared by the link client and the
// render server. Every request body is an object; every reply ("Reply") body carries
// "status" (0 success) and, on failure, "message". Handles name server-side objects
// (sessions, projects, sources, renderers) within one connection.
//
// Changing the protocol: add operations and members, never change the meaning of an
// existing one; a change old peers cannot ignore bumps kProtocolVersion.
#include <cstdint>
#include <string_view>

namespace veyra::wire {

inline constexpr std::int64_t kProtocolVersion = 2;

// The first frame each way on a socket connection (call number 0): {"version"} from
// the client; {"version", "status", "message"} from the server, which closes the
// connection after a refusal (another protocol version, a peer of another user).
inline constexpr std::string_view kOpLinkHello = "LinkHello";
// On a channel of a socket (Framing.h), call number 0. The client opens a channel,
// numbered above every channel it opened before, with {} before its first call on it;
// either side closes one with {"message"} (the reason, from the server), after which
// the other side drops what still comes on it. Each channel is a connection of its
// own: handles, blocks and calls name things within their channel.
inline constexpr std::string_view kOpOpenChannel = "OpenChannel";
inline constexpr std::string_view kOpCloseChannel = "CloseChannel";
// Client to server, answered by a "Reply" with the same call number.
inline constexpr std::string_view kOpHello = "Hello";                  // application, connectionType, version
inline constexpr std::string_view kOpConnect = "Connect";              // -> handle (session)
inline constexpr std::string_view kOpGetFileServer = "GetFileServer";  // -> handle (file server)
inline constexpr std::string_view kOpOpenProject = "OpenProject";      // handle, path -> handle, path
inline constexpr std::string_view kOpOpenUbiqaAsset = "OpenUbiqaAsset";  // handle, asset -> handle, description
inline constexpr std::string_view kOpOpenFile = "OpenFile";            // handle, path -> handle, description, name, count, application
inline constexpr std::string_view kOpGetSource = "GetSource";          // handle, id -> handle, description
inline constexpr std::string_view kOpIsSourceLinked = "IsSourceLinked";  // handle, id -> value
inline constexpr std::string_view kOpGetItemsAsXML = "GetItemsAsXML";  // handle, ids -> value
inline constexpr std::string_view kOpDoesSourceContainLink = "DoesSourceContainLink";  // handle -> value
inline constexpr std::string_view kOpGetVideoRenderer = "GetVideoRenderer";  // handle, options -> handle
inline constexpr std::string_view kOpGetAudioRenderer = "GetAudioRenderer";  // handle, options, start, count -> handle
inline constexpr std::string_view kOpRenderXMP = "RenderXMP";          // handle, start, length -> value
inline constexpr std::string_view kOpSendRequest = "SendRequest";      // handle, request -> reply
inline constexpr std::string_view kOpRenderVideo = "RenderVideo";      // handle, requestID, time -> block
inline constexpr std::string_view kOpRenderAudio = "RenderAudio";      // handle, requestID, from -> block, firstFrame
// Client to server, one-way (call number 0).
inline constexpr std::string_view kOpCancelVideoRender = "CancelVideoRender";  // handle, requestID
inline constexpr std::string_view kOpRelease = "Release";              // handle
inline constexpr std::string_view kOpReturnBlock = "ReturnBlock";      // block, unmapped
// The host let go of the frames it cached: the connection's idle blocks are retired.
inline constexpr std::string_view kOpReleaseIdleBlocks = "ReleaseIdleBlocks";  // (empty)
// Server to client.
inline constexpr std::string_view kOpReply = "Reply";
inline constexpr std::string_view kOpProgress = "Progress";            // handle (session), text, fraction, args
inline constexpr std::string_view kOpRetireBlock = "RetireBlock";      // block

// A block in a reply: {"id", "size" (bytes used), "fd" (index into the message's
// descriptors, or -1 when the client has the block mapped already)}.
inline constexpr std::u8string_view kMemberBlock = u8"block";
// In RenderAudio: the stream frame the block is to start at, sent after a block the
// client could not take (so the stream goes on where the client stands); without it
// the block follows the last one reserved.
inline constexpr std::u8string_view kMemberFrom = u8"from";
// In a Reply, when reading the project for the call ignored something the user may have
// meant otherwise (a member the reader does not know): an array of sentences. Both sides
// trace each as a level-0 VeyraRenderServer line starting with kWarningPrefix.
inline constexpr std::u8string_view kMemberWarnings = u8"warnings";
inline constexpr std::string_view kWarningPrefix = "warning: ";
// In ReturnBlock: true when the client holds no mapping of the block (its descriptor
// did not arrive, or mapping it failed); the server then closes the block instead of
// lending it again, since it keeps no descriptor to send a second time.
inline constexpr std::u8string_view kMemberUnmapped = u8"unmapped";

}  // namespace veyra::wire
