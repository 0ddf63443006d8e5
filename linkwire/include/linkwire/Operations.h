#pragma once
// Every message of the link protocol, declared once: its name on the wire, the body it
// carries (MessageBodies.h) and, for a call, the kind of object it is made on and the
// operation that fault injection and the call counters name it by. The link client
// sends and reads, and the render server reads and answers, through these
// declarations only.
//
// A call is a message with a call number (from 1) that the server answers with one
// "Reply" of the same number (ReplyStatus beside the call's reply). Messages without
// an answer carry call number 0. Handles name server-side objects within one
// connection; a reply that makes one answers its handle.
//
// Client operations and wire calls are not one to one. Two client operations send
// another call than their own name: SplicaServer::CreateFileServerLink sends
// GetFileServer, and every typed server's CreateVeyraServer sends Hello. On the client,
// a call is counted and its client-side faults decided under the client operation (so
// CreateFileServerLink is counted as CreateFileServerLink, not as GetFileServer); on the
// server, a project's "faults" apply under the call's `kOperation` below, and only to
// calls made on a project or what came from it, so neither Hello nor GetFileServer ever
// meets one. VideoRenderer::CancelVideoRender is counted under its own operation and
// sends a message without an answer, to which no fault applies.
//
// Changing the protocol: add messages and members, never change the meaning of an
// existing one; a change old peers cannot ignore bumps kProtocolVersion.
#include <array>
#include <cstdint>
#include <string_view>

#include "linkwire/Message.h"
#include "linkwire/MessageBodies.h"
#include "linkwire/Operation.h"

namespace veyra::wire {

// 3: blocks are named per socket, not per channel: one pool lends to every channel of a
// socket, and ReturnBlock, ReleaseIdleBlocks and RetireBlock travel on channel 0.
inline constexpr std::int64_t kProtocolVersion = 3;

// What a call must name with its handle; kNone for the opening Hello.
enum class TargetKind { kNone, kServer, kSession, kFileServer, kProject, kSource, kVideoRenderer, kAudioRenderer };

// The answer to every call.
inline constexpr std::string_view kReplyName = "Reply";

// ---- Calls ----

// The first call of a connection: the application whose server the client wants.
struct Hello {
  static constexpr std::string_view kName = "Hello";
  static constexpr TargetKind kTarget = TargetKind::kNone;
  static constexpr Operation kOperation = Operation::CreateVeyraServer;
  using Request = HelloRequest;
  using Reply = CreatedReply;  // the server
};

struct Connect {
  static constexpr std::string_view kName = "Connect";
  static constexpr TargetKind kTarget = TargetKind::kServer;
  static constexpr Operation kOperation = Operation::Connect;
  using Request = ConnectRequest;
  using Reply = CreatedReply;  // the session
};

// Rastel and Splica servers (a Splica server's for Final Cut Pro XML).
struct GetFileServer {
  static constexpr std::string_view kName = "GetFileServer";
  static constexpr TargetKind kTarget = TargetKind::kServer;
  static constexpr Operation kOperation = Operation::GetFileServer;
  using Request = HandleRequest;
  using Reply = CreatedReply;  // the file server
};

// Progress notices for the session come before the reply.
struct OpenProject {
  static constexpr std::string_view kName = "OpenProject";
  static constexpr TargetKind kTarget = TargetKind::kSession;
  static constexpr Operation kOperation = Operation::OpenProject;
  using Request = PathRequest;
  using Reply = CreatedReply;  // the project
};

// Vitrel sessions.
struct OpenUbiqaAsset {
  static constexpr std::string_view kName = "OpenUbiqaAsset";
  static constexpr TargetKind kTarget = TargetKind::kSession;
  static constexpr Operation kOperation = Operation::OpenUbiqaAsset;
  using Request = OpenUbiqaAssetRequest;
  using Reply = SourceReply;
};

struct OpenFile {
  static constexpr std::string_view kName = "OpenFile";
  static constexpr TargetKind kTarget = TargetKind::kFileServer;
  static constexpr Operation kOperation = Operation::OpenFile;
  using Request = PathRequest;
  using Reply = OpenFileReply;
};

struct GetSource {
  static constexpr std::string_view kName = "GetSource";
  static constexpr TargetKind kTarget = TargetKind::kProject;
  static constexpr Operation kOperation = Operation::GetSource;
  using Request = IdentifierRequest;
  using Reply = SourceReply;
};

struct IsSourceLinked {
  static constexpr std::string_view kName = "IsSourceLinked";
  static constexpr TargetKind kTarget = TargetKind::kProject;
  static constexpr Operation kOperation = Operation::IsSourceLinked;
  using Request = IdentifierRequest;
  using Reply = BoolValueReply;
};

struct GetItemsAsXML {
  static constexpr std::string_view kName = "GetItemsAsXML";
  static constexpr TargetKind kTarget = TargetKind::kProject;
  static constexpr Operation kOperation = Operation::GetItemsAsXML;
  using Request = GetItemsAsXMLRequest;
  using Reply = TextValueReply;
};

struct GetVideoRenderer {
  static constexpr std::string_view kName = "GetVideoRenderer";
  static constexpr TargetKind kTarget = TargetKind::kSource;
  static constexpr Operation kOperation = Operation::GetVideoRenderer;
  using Request = GetVideoRendererRequest;
  using Reply = CreatedReply;  // the video renderer
};

struct GetAudioRenderer {
  static constexpr std::string_view kName = "GetAudioRenderer";
  static constexpr TargetKind kTarget = TargetKind::kSource;
  static constexpr Operation kOperation = Operation::GetAudioRenderer;
  using Request = GetAudioRendererRequest;
  using Reply = CreatedReply;  // the audio renderer
};

struct RenderXMP {
  static constexpr std::string_view kName = "RenderXMP";
  static constexpr TargetKind kTarget = TargetKind::kSource;
  static constexpr Operation kOperation = Operation::RenderXMP;
  using Request = RenderXMPRequest;
  using Reply = TextValueReply;
};

struct DoesSourceContainLink {
  static constexpr std::string_view kName = "DoesSourceContainLink";
  static constexpr TargetKind kTarget = TargetKind::kSource;
  static constexpr Operation kOperation = Operation::DoesSourceContainLink;
  using Request = HandleRequest;
  using Reply = BoolValueReply;
};

// Faults may name the request ("request"): both sides take its name from
// SendRequestRequest::RequestName.
struct SendRequest {
  static constexpr std::string_view kName = "SendRequest";
  static constexpr TargetKind kTarget = TargetKind::kSource;
  static constexpr Operation kOperation = Operation::SendRequest;
  using Request = SendRequestRequest;
  using Reply = SendRequestReply;
};

// On arrival the server notes the render for the cancels of its identifier, paints a
// small frame where it was received, and forgets the render once it is answered.
struct RenderVideo {
  static constexpr std::string_view kName = "RenderVideo";
  static constexpr TargetKind kTarget = TargetKind::kVideoRenderer;
  static constexpr Operation kOperation = Operation::RenderVideo;
  using Request = RenderVideoRequest;
  using Reply = RenderVideoReply;
};

// On arrival the server reserves the stream's next block (from "from" when given); a
// call answered with a failure gives its frames back, so that the next block is the
// one that failed.
struct RenderAudio {
  static constexpr std::string_view kName = "RenderAudio";
  static constexpr TargetKind kTarget = TargetKind::kAudioRenderer;
  static constexpr Operation kOperation = Operation::RenderAudio;
  using Request = RenderAudioRequest;
  using Reply = RenderAudioReply;
};

// ---- Client to server, without an answer ----

struct CancelVideoRender {
  static constexpr std::string_view kName = "CancelVideoRender";
  using Body = CancelVideoRenderNotice;
};

// The object is no longer used.
struct Release {
  static constexpr std::string_view kName = "Release";
  using Body = HandleRequest;
};

struct ReturnBlock {
  static constexpr std::string_view kName = "ReturnBlock";
  using Body = ReturnBlockNotice;
};

// The host let go of the frames it cached: the connection's idle blocks are retired.
struct ReleaseIdleBlocks {
  static constexpr std::string_view kName = "ReleaseIdleBlocks";
  using Body = EmptyBody;
};

// Every message a client sends without an answer, in one list: a server takes each as
// a notice whatever call number it carries (a call number on a notice asks for no
// reply), and answers every other message with a call number.
inline constexpr std::array<std::string_view, 4> kClientNotices = {CancelVideoRender::kName, Release::kName, ReturnBlock::kName,
                                                                    ReleaseIdleBlocks::kName};
constexpr bool IsClientNotice(std::string_view name) {
  for (const std::string_view notice : kClientNotices)
    if (notice == name) return true;
  return false;
}

// ---- Server to client, without an answer ----

struct Progress {
  static constexpr std::string_view kName = "Progress";
  using Body = ProgressNotice;
};

struct RetireBlock {
  static constexpr std::string_view kName = "RetireBlock";
  using Body = RetireBlockNotice;
};

// ---- A socket's own messages (Framing.h) ----

// The first frame each way on a socket (channel 0, call number 0): the client's
// request, the server's answer; the server closes the socket after a refusal (another
// protocol version, a peer of another user).
struct LinkHello {
  static constexpr std::string_view kName = "LinkHello";
  using Request = LinkHelloRequest;
  using Answer = LinkHelloAnswer;
};

// On a channel, call number 0. The client opens a channel, numbered above every
// channel it opened before, before its first call on it; either side closes one (the
// server saying why), after which the other side drops what still comes on it. Each
// channel is a connection of its own: handles, blocks and calls name things within it.
struct OpenChannel {
  static constexpr std::string_view kName = "OpenChannel";
  using Body = EmptyBody;
};

struct CloseChannel {
  static constexpr std::string_view kName = "CloseChannel";
  using Body = CloseChannelNotice;
};

// Whether a call's reply lends a block: only such a reply may bring one that the client
// maps (a block in any other reply is given back unmapped).
template <class Call>
inline constexpr bool kLendsBlock = requires(const typename Call::Reply& reply) { reply.block; };

// The message of a call, its request encoded.
template <class Call>
Message CallMessage(std::uint64_t callID, const typename Call::Request& request) {
  return Message{callID, std::string(Call::kName), request.ToVariant(), {}};
}

// A message without an answer (call number 0), its body encoded.
template <class Notice>
Message NoticeMessage(const typename Notice::Body& body) {
  return Message{0, std::string(Notice::kName), body.ToVariant(), {}};
}

}  // namespace veyra::wire
