#pragma once
// The bodies of the link protocol's messages as typed structures, each with its one
// encoding (ToVariant) and its one decoding (FromVariant). The sender of a message
// encodes it, its receiver decodes it; Operations.h says which body each message
// carries. Decoding gives a member that is absent its default below, and throws
// boost::bad_any_cast for a member of the wrong kind and std::invalid_argument for a
// required member that is absent or a value that is not one (an identifier, a time).
// Value types; ToVariant is pure, FromVariant reads a tree nobody writes meanwhile.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "linkwire/AudioRenderOptions.h"
#include "linkwire/SourceDescription.h"
#include "linkwire/UbiqaAssetRequestInfo.h"
#include "linkwire/VideoRenderOptions.h"
#include "nuvcore/serialization/Variant.h"
#include "nuvcore/utility/Guid.h"
#include "nuvmediatypes/Time.h"

namespace veyra::wire {

using nuvcore::serialization::Variant;

// ---- Calls: client to server ----

// The request of a call that names nothing but the object it is made on ("handle").
// Every call but Hello names its object; a message without one names none.
struct HandleRequest {
  std::uint64_t handle = 0;
  Variant ToVariant() const;
  static HandleRequest FromVariant(const Variant& body);
};

// The handle a call names, read before the rest of its request (0 when absent).
std::uint64_t TargetHandle(const Variant& body);

struct HelloRequest {
  std::string application;         // required
  std::int32_t connectionType = 0;
  std::int64_t version = 0;        // the link protocol version the client speaks
  Variant ToVariant() const;
  static HelloRequest FromVariant(const Variant& body);
};

struct ConnectRequest {
  std::uint64_t handle = 0;
  std::int32_t connectionType = -1;
  Variant ToVariant() const;
  static ConnectRequest FromVariant(const Variant& body);
};

// OpenProject and OpenFile.
struct PathRequest {
  std::uint64_t handle = 0;
  std::string path;  // UTF-8; absent: empty
  Variant ToVariant() const;
  static PathRequest FromVariant(const Variant& body);
};

struct OpenUbiqaAssetRequest {
  std::uint64_t handle = 0;
  UbiqaAssetRequestInfo asset;  // required
  Variant ToVariant() const;
  static OpenUbiqaAssetRequest FromVariant(const Variant& body);
};

// GetSource and IsSourceLinked.
struct IdentifierRequest {
  std::uint64_t handle = 0;
  nuvcore::utility::Guid id;  // required
  Variant ToVariant() const;
  static IdentifierRequest FromVariant(const Variant& body);
};

struct GetItemsAsXMLRequest {
  std::uint64_t handle = 0;
  std::vector<nuvcore::utility::Guid> ids;
  Variant ToVariant() const;
  static GetItemsAsXMLRequest FromVariant(const Variant& body);
};

struct GetVideoRendererRequest {
  std::uint64_t handle = 0;
  VideoRenderOptions options;  // required
  Variant ToVariant() const;
  static GetVideoRendererRequest FromVariant(const Variant& body);
};

struct GetAudioRendererRequest {
  std::uint64_t handle = 0;
  AudioRenderOptions options;         // required
  nuvmediatypes::RatioTime start{0};  // required
  std::uint64_t count = 0;            // samples of a block, over all channels
  Variant ToVariant() const;
  static GetAudioRendererRequest FromVariant(const Variant& body);
};

struct RenderXMPRequest {
  std::uint64_t handle = 0;
  nuvmediatypes::RatioTime start{0};   // required
  nuvmediatypes::RatioTime length{0};  // required
  Variant ToVariant() const;
  static RenderXMPRequest FromVariant(const Variant& body);
};

// SendRequest: a named request ({"method": name, "params": [...]}), carried as it is.
struct SendRequestRequest {
  std::uint64_t handle = 0;
  Variant request;  // absent: null
  Variant ToVariant() const;
  static SendRequestRequest FromVariant(const Variant& body);
  // The name of the request (NamedRequestName).
  std::string RequestName() const;
};

// The "method" text of a named request; empty when it has none, or is no object.
// Never throws.
std::string NamedRequestName(const Variant& request);

struct RenderVideoRequest {
  std::uint64_t handle = 0;
  nuvcore::utility::Guid requestID;  // required
  nuvmediatypes::RatioTime time{0};  // required
  Variant ToVariant() const;
  static RenderVideoRequest FromVariant(const Variant& body);
};

struct RenderAudioRequest {
  std::uint64_t handle = 0;
  nuvcore::utility::Guid requestID;  // absent: the nil identifier
  // The stream frame the block is to start at, sent after a block the client could not
  // take (so that the stream goes on where the client stands); without it the block
  // follows the last one reserved.
  std::optional<std::int64_t> from;
  Variant ToVariant() const;
  static RenderAudioRequest FromVariant(const Variant& body);
};

// ---- Calls: server to client ----

// What every reply carries beside the members of its call: "status" (0 success; absent
// reads as kConnectionStatus_Failed), on failure "message", "empty": true for a success
// with an empty result (an injected fault), which then carries nothing else, and the
// "warnings" of reading the project for the call (members the reader does not know),
// whether the call succeeds or not: both sides trace each as a level-0
// VeyraRenderServer line starting with kWarningPrefix.
inline constexpr std::string_view kWarningPrefix = "warning: ";

struct ReplyStatus {
  std::int32_t status = 0;
  std::string message;                // written only on failure
  bool empty = false;                 // written only when true, and only with status 0
  std::vector<std::string> warnings;  // UTF-8; written only when there are some
  // The reply body: the call's own members (an object, or null for none) with these.
  Variant ToVariant(Variant members = nullptr) const;
  static ReplyStatus FromVariant(const Variant& body);
};

// A reply that hands out a new object of the server: its handle.
struct CreatedReply {
  std::uint64_t handle = 0;  // required
  Variant ToVariant() const;
  static CreatedReply FromVariant(const Variant& body);
};

// A reply that hands out a source: its handle and what its getters answer.
struct SourceReply {
  std::uint64_t handle = 0;     // required
  SourceDescription description;  // required
  Variant ToVariant() const;
  static SourceReply FromVariant(const Variant& body);
};

// OpenFile: the file's first source, the file's name for it, how many it holds and
// the application that wrote it.
struct OpenFileReply {
  SourceReply source;
  std::string name;         // UTF-8
  std::int32_t count = 0;
  std::string application;  // UTF-8
  Variant ToVariant() const;
  static OpenFileReply FromVariant(const Variant& body);
};

// IsSourceLinked, DoesSourceContainLink.
struct BoolValueReply {
  bool value = false;
  Variant ToVariant() const;
  static BoolValueReply FromVariant(const Variant& body);
};

// GetItemsAsXML, RenderXMP.
struct TextValueReply {
  std::string value;  // UTF-8
  Variant ToVariant() const;
  static TextValueReply FromVariant(const Variant& body);
};

// SendRequest: the named request's reply object; absent when the server has none.
struct SendRequestReply {
  Variant reply;
  Variant ToVariant() const;
  static SendRequestReply FromVariant(const Variant& body);
};

// A block of shared memory lent with a reply: its number, the bytes used, the index of
// its descriptor among the message's (-1 when the client has it mapped already) and the
// block's bytes. A block without bytes (number 0: a sound stream past its end) has no
// descriptor and no size of its own.
struct BlockReference {
  std::uint64_t id = 0;
  std::uint64_t size = 0;
  std::int64_t fd = -1;
  std::uint64_t capacity = 0;
  Variant ToVariant() const;
  static BlockReference FromVariant(const Variant& member);
};

// The block a reply lends, if it lends one. Throws like FromVariant.
std::optional<BlockReference> BlockInReply(const Variant& body);

struct RenderVideoReply {
  BlockReference block;
  std::int64_t frame = 0;  // the frame index the render time shows
  Variant ToVariant() const;
  static RenderVideoReply FromVariant(const Variant& body);
};

struct RenderAudioReply {
  BlockReference block;
  // The stream frame the block starts at; a failure the server answers has none.
  std::optional<std::int64_t> firstFrame;
  Variant ToVariant() const;
  static RenderAudioReply FromVariant(const Variant& body);
};

// ---- Messages without an answer ----

// CancelVideoRender: the renders of that identifier in flight on the renderer.
struct CancelVideoRenderNotice {
  std::uint64_t handle = 0;
  nuvcore::utility::Guid requestID;  // required
  Variant ToVariant() const;
  static CancelVideoRenderNotice FromVariant(const Variant& body);
};

// ReturnBlock: the client let go of a block; `unmapped` when it holds no mapping of it
// (its descriptor did not arrive, or mapping it failed): the server then closes the
// block instead of lending it again, since it keeps no descriptor to send a second time.
struct ReturnBlockNotice {
  std::uint64_t block = 0;
  bool unmapped = false;  // written only when true
  Variant ToVariant() const;
  static ReturnBlockNotice FromVariant(const Variant& body);
};

// ReleaseIdleBlocks and OpenChannel carry an empty object.
struct EmptyBody {
  Variant ToVariant() const;
  static EmptyBody FromVariant(const Variant& body);
};

// Progress of an opening, for a session.
struct ProgressNotice {
  std::uint64_t handle = 0;          // the session
  std::string text;                  // UTF-8
  double fraction = -1.0;
  std::vector<std::string> args;     // UTF-8
  Variant ToVariant() const;
  static ProgressNotice FromVariant(const Variant& body);
};

// RetireBlock: the server closed an idle block; the client may unmap it.
struct RetireBlockNotice {
  std::uint64_t block = 0;
  Variant ToVariant() const;
  static RetireBlockNotice FromVariant(const Variant& body);
};

// ---- A socket's own messages ----

struct LinkHelloRequest {
  std::int64_t version = -1;
  Variant ToVariant() const;
  static LinkHelloRequest FromVariant(const Variant& body);
};

struct LinkHelloAnswer {
  std::int64_t version = -1;  // absent: none
  std::int32_t status = 0;  // absent reads as kConnectionStatus_Failed
  std::string message;      // written only when not empty
  Variant ToVariant() const;
  static LinkHelloAnswer FromVariant(const Variant& body);
};

// CloseChannel: the client's says nothing; the server's why it cannot go on with the
// channel's connection.
struct CloseChannelNotice {
  std::optional<std::string> message;  // UTF-8
  Variant ToVariant() const;
  static CloseChannelNotice FromVariant(const Variant& body);
};

}  // namespace veyra::wire
