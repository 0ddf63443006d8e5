#include "linkwire/MessageBodies.h"

#include <stdexcept>

#include "linkwire/ConnectionStatus.h"
#include "linkwire/Values.h"
#include "nuvcore/serialization/Readers.h"

namespace veyra::wire {
namespace {

namespace ns = nuvcore::serialization;
using nuvcore::utility::ToStdString;
using nuvcore::utility::View;

// The member a body must carry; its absence makes the message malformed.
const Variant& Required(const Variant& body, std::u8string_view key) {
  const Variant* member = ns::FindInObject(body, key);
  if (!member) throw std::invalid_argument("link message: no \"" + std::string(key.begin(), key.end()) + "\"");
  return *member;
}

std::string Utf8(const Variant& node) { return ToStdString(View(ns::GetUTF8Text(node))); }
std::string Utf8Member(const Variant& body, std::u8string_view key) { return ToStdString(View(ns::GetUTF8TextInObject(body, key))); }
Variant Text(const std::string& utf8) { return ns::MakeText(std::string_view(utf8)); }

// A body that starts with the handle of the object it names.
Variant Naming(std::uint64_t handle) {
  const Variant body = ns::MakeObject();
  ns::AddToObject(body, u8"handle", ns::MakeUInt(handle));
  return body;
}

std::uint64_t Handle(const Variant& body) { return ns::GetIntegerInObject<std::uint64_t>(body, u8"handle"); }

}  // namespace

Variant HandleRequest::ToVariant() const { return Naming(handle); }

HandleRequest HandleRequest::FromVariant(const Variant& body) { return {Handle(body)}; }

std::uint64_t TargetHandle(const Variant& body) { return Handle(body); }

Variant HelloRequest::ToVariant() const {
  const Variant body = ns::MakeObject();
  ns::AddToObject(body, u8"application", Text(application));
  ns::AddToObject(body, u8"connectionType", ns::MakeInt(connectionType));
  ns::AddToObject(body, u8"version", ns::MakeInt(version));
  return body;
}

HelloRequest HelloRequest::FromVariant(const Variant& body) {
  HelloRequest request;
  request.application = Utf8(Required(body, u8"application"));
  request.connectionType = ns::GetIntegerInObject<std::int32_t>(body, u8"connectionType");
  request.version = ns::GetIntegerInObject<std::int64_t>(body, u8"version");
  return request;
}

Variant ConnectRequest::ToVariant() const {
  const Variant body = Naming(handle);
  ns::AddToObject(body, u8"connectionType", ns::MakeInt(connectionType));
  return body;
}

ConnectRequest ConnectRequest::FromVariant(const Variant& body) {
  return {Handle(body), ns::GetIntegerInObject<std::int32_t>(body, u8"connectionType", -1)};
}

Variant PathRequest::ToVariant() const {
  const Variant body = Naming(handle);
  ns::AddToObject(body, u8"path", Text(path));
  return body;
}

PathRequest PathRequest::FromVariant(const Variant& body) { return {Handle(body), Utf8Member(body, u8"path")}; }

Variant OpenUbiqaAssetRequest::ToVariant() const {
  const Variant body = Naming(handle);
  ns::AddToObject(body, u8"asset", AssetRequestToVariant(asset));
  return body;
}

OpenUbiqaAssetRequest OpenUbiqaAssetRequest::FromVariant(const Variant& body) {
  return {Handle(body), AssetRequestFromVariant(Required(body, u8"asset"))};
}

Variant IdentifierRequest::ToVariant() const {
  const Variant body = Naming(handle);
  ns::AddToObject(body, u8"id", GuidToVariant(id));
  return body;
}

IdentifierRequest IdentifierRequest::FromVariant(const Variant& body) { return {Handle(body), GuidFromVariant(Required(body, u8"id"))}; }

Variant GetItemsAsXMLRequest::ToVariant() const {
  const Variant body = Naming(handle);
  const Variant array = ns::MakeArray();
  for (const auto& id : ids) ns::AppendToArray(array, GuidToVariant(id));
  ns::AddToObject(body, u8"ids", array);
  return body;
}

GetItemsAsXMLRequest GetItemsAsXMLRequest::FromVariant(const Variant& body) {
  GetItemsAsXMLRequest request{Handle(body), {}};
  for (const auto& id : ns::GetArrayInObject(body, u8"ids")) request.ids.push_back(GuidFromVariant(id));
  return request;
}

Variant GetVideoRendererRequest::ToVariant() const {
  const Variant body = Naming(handle);
  ns::AddToObject(body, u8"options", VideoOptionsToVariant(options));
  return body;
}

GetVideoRendererRequest GetVideoRendererRequest::FromVariant(const Variant& body) {
  return {Handle(body), VideoOptionsFromVariant(Required(body, u8"options"))};
}

Variant GetAudioRendererRequest::ToVariant() const {
  const Variant body = Naming(handle);
  ns::AddToObject(body, u8"options", AudioOptionsToVariant(options));
  ns::AddToObject(body, u8"start", RationalToVariant(start));
  ns::AddToObject(body, u8"count", ns::MakeUInt(count));
  return body;
}

GetAudioRendererRequest GetAudioRendererRequest::FromVariant(const Variant& body) {
  GetAudioRendererRequest request;
  request.handle = Handle(body);
  request.options = AudioOptionsFromVariant(Required(body, u8"options"));
  request.start = RationalFromVariant(Required(body, u8"start"));
  request.count = ns::GetIntegerInObject<std::uint64_t>(body, u8"count");
  return request;
}

Variant RenderXMPRequest::ToVariant() const {
  const Variant body = Naming(handle);
  ns::AddToObject(body, u8"start", RationalToVariant(start));
  ns::AddToObject(body, u8"length", RationalToVariant(length));
  return body;
}

RenderXMPRequest RenderXMPRequest::FromVariant(const Variant& body) {
  return {Handle(body), RationalFromVariant(Required(body, u8"start")), RationalFromVariant(Required(body, u8"length"))};
}

Variant SendRequestRequest::ToVariant() const {
  const Variant body = Naming(handle);
  ns::AddToObject(body, u8"request", request);
  return body;
}

SendRequestRequest SendRequestRequest::FromVariant(const Variant& body) {
  const Variant* request = ns::FindInObject(body, u8"request");
  return {Handle(body), request ? *request : Variant()};
}

std::string SendRequestRequest::RequestName() const { return NamedRequestName(request); }

std::string NamedRequestName(const Variant& request) {
  if (!ns::Holds<ns::VariantObject>(request)) return {};
  const Variant* method = ns::FindInObject(request, u8"method");
  if (!method || !ns::Holds<ns::VariantText>(*method)) return {};
  return Utf8(*method);
}

Variant RenderVideoRequest::ToVariant() const {
  const Variant body = Naming(handle);
  ns::AddToObject(body, u8"requestID", GuidToVariant(requestID));
  ns::AddToObject(body, u8"time", RationalToVariant(time));
  return body;
}

RenderVideoRequest RenderVideoRequest::FromVariant(const Variant& body) {
  return {Handle(body), GuidFromVariant(Required(body, u8"requestID")), RationalFromVariant(Required(body, u8"time"))};
}

Variant RenderAudioRequest::ToVariant() const {
  const Variant body = Naming(handle);
  ns::AddToObject(body, u8"requestID", GuidToVariant(requestID));
  if (from) ns::AddToObject(body, u8"from", ns::MakeInt(*from));
  return body;
}

RenderAudioRequest RenderAudioRequest::FromVariant(const Variant& body) {
  RenderAudioRequest request;
  request.handle = Handle(body);
  if (const Variant* id = ns::FindInObject(body, u8"requestID")) request.requestID = GuidFromVariant(*id);
  if (const Variant* from = ns::FindInObject(body, u8"from")) request.from = ns::GetInteger<std::int64_t>(*from);
  return request;
}

Variant ReplyStatus::ToVariant(Variant members) const {
  const Variant body = members ? members : ns::MakeObject();
  ns::AddToObject(body, u8"status", ns::MakeInt(status));
  if (status != kConnectionStatus_Success) ns::AddToObject(body, u8"message", Text(message));
  if (empty) ns::AddToObject(body, u8"empty", ns::MakeBool(true));
  if (!warnings.empty()) {
    const Variant list = ns::MakeArray();
    for (const auto& warning : warnings) ns::AppendToArray(list, Text(warning));
    ns::AddToObject(body, u8"warnings", list);
  }
  return body;
}

ReplyStatus ReplyStatus::FromVariant(const Variant& body) {
  ReplyStatus reply;
  reply.status = ns::GetIntegerInObject<std::int32_t>(body, u8"status", kConnectionStatus_Failed);
  reply.message = Utf8Member(body, u8"message");
  reply.empty = reply.status == kConnectionStatus_Success && ns::GetBoolInObject(body, u8"empty");
  for (const auto& warning : ns::GetArrayInObject(body, u8"warnings")) reply.warnings.push_back(Utf8(warning));
  return reply;
}

Variant CreatedReply::ToVariant() const { return Naming(handle); }

CreatedReply CreatedReply::FromVariant(const Variant& body) { return {ns::GetInteger<std::uint64_t>(Required(body, u8"handle"))}; }

Variant SourceReply::ToVariant() const {
  const Variant body = Naming(handle);
  ns::AddToObject(body, u8"description", description.ToVariant());
  return body;
}

SourceReply SourceReply::FromVariant(const Variant& body) {
  return {CreatedReply::FromVariant(body).handle, SourceDescription::FromVariant(Required(body, u8"description"))};
}

Variant OpenFileReply::ToVariant() const {
  const Variant body = source.ToVariant();
  ns::AddToObject(body, u8"name", Text(name));
  ns::AddToObject(body, u8"count", ns::MakeInt(count));
  ns::AddToObject(body, u8"application", Text(application));
  return body;
}

OpenFileReply OpenFileReply::FromVariant(const Variant& body) {
  OpenFileReply reply;
  reply.name = Utf8Member(body, u8"name");
  reply.count = ns::GetIntegerInObject<std::int32_t>(body, u8"count");
  reply.application = Utf8Member(body, u8"application");
  reply.source = SourceReply::FromVariant(body);
  return reply;
}

Variant BoolValueReply::ToVariant() const {
  const Variant body = ns::MakeObject();
  ns::AddToObject(body, u8"value", ns::MakeBool(value));
  return body;
}

BoolValueReply BoolValueReply::FromVariant(const Variant& body) { return {ns::GetBoolInObject(body, u8"value")}; }

Variant TextValueReply::ToVariant() const {
  const Variant body = ns::MakeObject();
  ns::AddToObject(body, u8"value", Text(value));
  return body;
}

TextValueReply TextValueReply::FromVariant(const Variant& body) { return {Utf8Member(body, u8"value")}; }

Variant SendRequestReply::ToVariant() const {
  const Variant body = ns::MakeObject();
  if (reply) ns::AddToObject(body, u8"reply", reply);
  return body;
}

SendRequestReply SendRequestReply::FromVariant(const Variant& body) {
  const Variant* reply = ns::FindInObject(body, u8"reply");
  return {reply ? *reply : Variant()};
}

Variant BlockReference::ToVariant() const {
  const Variant member = ns::MakeObject();
  ns::AddToObject(member, u8"id", ns::MakeUInt(id));
  ns::AddToObject(member, u8"size", ns::MakeUInt(size));
  if (id != 0) {
    ns::AddToObject(member, u8"fd", ns::MakeInt(fd));
    ns::AddToObject(member, u8"capacity", ns::MakeUInt(capacity));
  }
  return member;
}

BlockReference BlockReference::FromVariant(const Variant& member) {
  BlockReference block;
  block.id = ns::GetIntegerInObject<std::uint64_t>(member, u8"id");
  block.size = ns::GetIntegerInObject<std::uint64_t>(member, u8"size");
  block.fd = ns::GetIntegerInObject<std::int64_t>(member, u8"fd", -1);
  block.capacity = ns::GetIntegerInObject<std::uint64_t>(member, u8"capacity");
  return block;
}

std::optional<BlockReference> BlockInReply(const Variant& body) {
  const Variant* block = ns::FindInObject(body, u8"block");
  if (!block) return std::nullopt;
  return BlockReference::FromVariant(*block);
}

Variant RenderVideoReply::ToVariant() const {
  const Variant body = ns::MakeObject();
  ns::AddToObject(body, u8"block", block.ToVariant());
  ns::AddToObject(body, u8"frame", ns::MakeInt(frame));
  return body;
}

RenderVideoReply RenderVideoReply::FromVariant(const Variant& body) {
  return {BlockInReply(body).value_or(BlockReference()), ns::GetIntegerInObject<std::int64_t>(body, u8"frame")};
}

Variant RenderAudioReply::ToVariant() const {
  const Variant body = ns::MakeObject();
  ns::AddToObject(body, u8"block", block.ToVariant());
  if (firstFrame) ns::AddToObject(body, u8"firstFrame", ns::MakeInt(*firstFrame));
  return body;
}

RenderAudioReply RenderAudioReply::FromVariant(const Variant& body) {
  RenderAudioReply reply{BlockInReply(body).value_or(BlockReference()), std::nullopt};
  if (const Variant* first = ns::FindInObject(body, u8"firstFrame")) reply.firstFrame = ns::GetInteger<std::int64_t>(*first);
  return reply;
}

Variant CancelVideoRenderNotice::ToVariant() const {
  const Variant body = Naming(handle);
  ns::AddToObject(body, u8"requestID", GuidToVariant(requestID));
  return body;
}

CancelVideoRenderNotice CancelVideoRenderNotice::FromVariant(const Variant& body) {
  return {Handle(body), GuidFromVariant(Required(body, u8"requestID"))};
}

Variant ReturnBlockNotice::ToVariant() const {
  const Variant body = ns::MakeObject();
  ns::AddToObject(body, u8"block", ns::MakeUInt(block));
  if (unmapped) ns::AddToObject(body, u8"unmapped", ns::MakeBool(true));
  return body;
}

ReturnBlockNotice ReturnBlockNotice::FromVariant(const Variant& body) {
  return {ns::GetIntegerInObject<std::uint64_t>(body, u8"block"), ns::GetBoolInObject(body, u8"unmapped")};
}

Variant EmptyBody::ToVariant() const { return ns::MakeObject(); }

EmptyBody EmptyBody::FromVariant(const Variant&) { return {}; }

Variant ProgressNotice::ToVariant() const {
  const Variant body = Naming(handle);
  ns::AddToObject(body, u8"text", Text(text));
  ns::AddToObject(body, u8"fraction", ns::MakeDouble(fraction));
  const Variant array = ns::MakeArray();
  for (const auto& argument : args) ns::AppendToArray(array, Text(argument));
  ns::AddToObject(body, u8"args", array);
  return body;
}

ProgressNotice ProgressNotice::FromVariant(const Variant& body) {
  ProgressNotice notice;
  notice.handle = Handle(body);
  notice.text = Utf8Member(body, u8"text");
  notice.fraction = ns::GetNumberInObject(body, u8"fraction", -1.0);
  for (const auto& argument : ns::GetArrayInObject(body, u8"args")) notice.args.push_back(Utf8(argument));
  return notice;
}

Variant RetireBlockNotice::ToVariant() const {
  const Variant body = ns::MakeObject();
  ns::AddToObject(body, u8"block", ns::MakeUInt(block));
  return body;
}

RetireBlockNotice RetireBlockNotice::FromVariant(const Variant& body) { return {ns::GetIntegerInObject<std::uint64_t>(body, u8"block")}; }

Variant LinkHelloRequest::ToVariant() const {
  const Variant body = ns::MakeObject();
  ns::AddToObject(body, u8"version", ns::MakeInt(version));
  return body;
}

LinkHelloRequest LinkHelloRequest::FromVariant(const Variant& body) {
  return {ns::GetIntegerInObject<std::int64_t>(body, u8"version", -1)};
}

Variant LinkHelloAnswer::ToVariant() const {
  const Variant body = ns::MakeObject();
  ns::AddToObject(body, u8"version", ns::MakeInt(version));
  ns::AddToObject(body, u8"status", ns::MakeInt(status));
  if (!message.empty()) ns::AddToObject(body, u8"message", Text(message));
  return body;
}

LinkHelloAnswer LinkHelloAnswer::FromVariant(const Variant& body) {
  LinkHelloAnswer answer;
  answer.version = ns::GetIntegerInObject<std::int64_t>(body, u8"version", -1);
  answer.status = ns::GetIntegerInObject<std::int32_t>(body, u8"status", kConnectionStatus_Failed);
  answer.message = Utf8Member(body, u8"message");
  return answer;
}

Variant CloseChannelNotice::ToVariant() const {
  const Variant body = ns::MakeObject();
  if (message) ns::AddToObject(body, u8"message", Text(*message));
  return body;
}

CloseChannelNotice CloseChannelNotice::FromVariant(const Variant& body) {
  CloseChannelNotice notice;
  if (const Variant* message = ns::FindInObject(body, u8"message")) notice.message = Utf8(*message);
  return notice;
}

}  // namespace veyra::wire
