#include "EngineConnection.h"

#include <cctype>
#include <cstring>
#include <exception>

#include "Engine.h"
#include "ItemsXml.h"
#include "NamedRequests.h"
#include "XmpWriter.h"
#include "nuvcore/debug/Trace.h"
#include "nuvcore/serialization/Readers.h"
#include "veyra/ConnectionStatus.h"
#include "veyra/renderserver/FramePainter.h"
#include "veyra/renderserver/Limits.h"
#include "veyra/renderserver/ToneGenerator.h"
#include "veyra/wire/Protocol.h"
#include "veyra/wire/SourceDescription.h"
#include "veyra/wire/ValidUTF8.h"
#include "veyra/wire/Values.h"
#include "xlane/SharedMemoryError.h"
#include "xlane/VideoBlock.h"

namespace veyra::renderserver {

namespace ns = nuvcore::serialization;
using nuvcore::utility::UTF8to16;
using nuvmediatypes::RatioTime;

namespace {

void TraceFailure(const std::string& text) {
  if (nuvcore::debug::TraceEnabled("VeyraRenderServer", 0, true))
    nuvcore::debug::Trace("<VeyraRenderServer> <0> " + text + "\r\n");
}

std::string Utf8(const ns::Variant& node) { return nuvcore::utility::ToStdString(nuvcore::utility::View(ns::GetUTF8Text(node))); }

std::string PathIn(const ns::Variant& body) { return Utf8(ns::GetObject(body).count(u8"path") ? ns::GetObject(body).at(u8"path") : ns::MakeText("")); }

std::string Extension(const std::string& path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string extension = path.substr(dot);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

std::string FileName(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsProjectExtensionOf(const std::string& application, const std::string& extension) {
  if (application == "Vitrel") return extension == ".vtp" || extension == ".vtpx";
  if (application == "Splica") return extension == ".splx";
  if (application == "Glimra") return extension == ".qmcat";
  return false;
}

bool IsKnownApplication(const std::string& application) {
  return application == "Vitrel" || application == "Splica" || application == "Rastel" || application == "Glimra";
}

std::optional<Operation> OperationOf(const std::string& op) {
  if (op == wire::kOpHello) return Operation::CreateVeyraServer;
  return OperationFromName(op);
}

// floor(a x b) for two rationals, without overflow.
std::int64_t FloorProduct(const RatioTime& a, const RatioTime& b) {
  const __int128 numerator = static_cast<__int128>(a.numerator()) * b.numerator();
  const __int128 denominator = static_cast<__int128>(a.denominator()) * b.denominator();
  __int128 quotient = numerator / denominator;
  if ((numerator % denominator != 0) && ((numerator < 0) != (denominator < 0))) --quotient;
  return static_cast<std::int64_t>(quotient);
}

std::int64_t CeilProduct(const RatioTime& a, const RatioTime& b) { return -FloorProduct(-a, b); }

ns::Variant Object() { return ns::MakeObject(); }

}  // namespace

EngineConnection::Reply EngineConnection::Fail(std::int32_t status, std::string error) {
  Reply reply;
  reply.status = status;
  reply.error = std::move(error);
  return reply;
}

EngineConnection::EngineConnection(std::weak_ptr<Engine> engine, std::shared_ptr<wire::MessageSink> toClient)
    : mEngine(std::move(engine)), mPool("veyra-link-block"), mToClient(std::move(toClient)) {}

void EngineConnection::Close() {
  std::map<std::uint64_t, EngineObject> objects;
  std::shared_ptr<wire::MessageSink> toClient;
  std::lock_guard lock(mMutex);
  objects.swap(mObjects);
  toClient.swap(mToClient);
}

std::uint64_t EngineConnection::AddObject(EngineObject object) {
  std::lock_guard lock(mMutex);
  const std::uint64_t handle = mNextHandle++;
  mObjects.emplace(handle, std::move(object));
  return handle;
}

void EngineConnection::Send(wire::Message message) {
  std::shared_ptr<wire::MessageSink> toClient;
  {
    std::lock_guard lock(mMutex);
    toClient = mToClient;
  }
  if (toClient) toClient->Deliver(std::move(message));
}

void EngineConnection::Receive(wire::Message message) {
  try {
    const ns::Variant& body = message.body;
    if (message.op == wire::kOpRelease) {
      const auto handle = ns::GetIntegerInObject<std::uint64_t>(body, u8"handle");
      EngineObject released;
      std::lock_guard lock(mMutex);
      const auto it = mObjects.find(handle);
      if (it != mObjects.end()) {
        released = std::move(it->second);
        mObjects.erase(it);
      }
      return;
    }
    if (message.op == wire::kOpReturnBlock) {
      SendRetired(mPool.Return(ns::GetIntegerInObject<std::uint64_t>(body, u8"block")));
      return;
    }
    Prepared prepared;
    if (const ns::Variant* handle = ns::FindInObject(body, u8"handle")) {
      std::lock_guard lock(mMutex);
      const auto it = mObjects.find(ns::GetInteger<std::uint64_t>(*handle));
      if (it != mObjects.end()) {
        prepared.target = it->second;
        prepared.hasTarget = true;
      }
    }
    if (message.op == wire::kOpCancelVideoRender) {
      if (const auto* renderer = std::get_if<std::shared_ptr<VideoRendererObject>>(&prepared.target); renderer && prepared.hasTarget) {
        const auto id = wire::GuidFromVariant(ns::GetObject(body).at(u8"requestID"));
        std::lock_guard lock((*renderer)->mutex);
        (*renderer)->cancelled.insert(id);
      }
      return;
    }
    if (message.callID == 0) return;
    if (message.op == wire::kOpRenderAudio && prepared.hasTarget) {
      if (const auto* renderer = std::get_if<std::shared_ptr<AudioRendererObject>>(&prepared.target)) {
        AudioRendererObject& audio = **renderer;
        std::lock_guard lock(audio.mutex);
        prepared.audioFirstFrame = audio.nextFrame;
        const std::int64_t left = std::max<std::int64_t>(0, audio.totalFrames - audio.nextFrame);
        prepared.audioFrames = static_cast<std::uint32_t>(std::min<std::int64_t>(left, audio.framesPerBlock));
        audio.nextFrame += prepared.audioFrames;
      }
    }
    const auto engine = mEngine.lock();
    if (!engine) {
      SendReply(message.callID, Fail(kConnectionStatus_Failed, "the render server has stopped"));
      return;
    }
    engine->Queue().Post([self = shared_from_this(), message = std::move(message), prepared] { self->Dispatch(message, prepared); });
  } catch (const std::exception& error) {
    TraceFailure(std::string("a malformed ") + message.op + " message: " + error.what());
    if (message.callID != 0) SendReply(message.callID, Fail(kConnectionStatus_BadInput, std::string("malformed message: ") + error.what()));
  }
}

void EngineConnection::Dispatch(const wire::Message& message, const Prepared& prepared) {
  const auto engine = mEngine.lock();
  if (!engine) {
    SendReply(message.callID, Fail(kConnectionStatus_Failed, "the render server has stopped"));
    return;
  }
  Reply reply;
  std::string requestName;
  try {
    reply = Handle(message, prepared, *engine);
    if (message.op == wire::kOpSendRequest)
      if (const ns::Variant* request = ns::FindInObject(message.body, u8"request")) requestName = NamedRequestName(*request);
  } catch (const xlane::SharedMemoryError& error) {
    reply = Fail(kConnectionStatus_Failed, error.what());
  } catch (const std::exception& error) {
    reply = Fail(kConnectionStatus_BadInput, std::string(message.op) + ": malformed request: " + error.what());
  }
  Finish(message.callID, std::move(reply), OperationOf(message.op).value_or(Operation::Connect), requestName, *engine);
}

void EngineConnection::Finish(std::uint64_t callID, Reply reply, Operation operation, const std::string& requestName, Engine& engine) {
  const auto fault = reply.faultPath.empty() ? std::nullopt : engine.Store().ConsumeFault(reply.faultPath, operation, requestName);
  if (!fault) {
    SendReply(callID, std::move(reply));
    return;
  }
  if (fault->action == Fault::Action::kLate) {
    engine.Queue().PostAfter(std::chrono::milliseconds(fault->delayMilliseconds),
                             [self = shared_from_this(), callID, reply = std::move(reply)]() mutable { self->SendReply(callID, std::move(reply)); });
    return;
  }
  Undo(reply);
  if (fault->action == Fault::Action::kEmpty) {
    Reply empty;
    empty.body = Object();
    ns::AddToObject(empty.body, u8"empty", ns::MakeBool(true));
    SendReply(callID, std::move(empty));
    return;
  }
  SendReply(callID, Fail(fault->status, "injected fault from " + reply.faultPath));
}

void EngineConnection::Undo(const Reply& reply) {
  if (reply.createdHandle != 0) {
    EngineObject released;
    std::lock_guard lock(mMutex);
    const auto it = mObjects.find(reply.createdHandle);
    if (it != mObjects.end()) {
      released = std::move(it->second);
      mObjects.erase(it);
    }
  }
  if (reply.loan) SendRetired(mPool.ReturnUndelivered(*reply.loan));
}

void EngineConnection::SendRetired(const std::vector<std::uint64_t>& retired) {
  for (const std::uint64_t id : retired) {
    const ns::Variant notice = Object();
    ns::AddToObject(notice, u8"block", ns::MakeUInt(id));
    SendEvent(wire::Message{0, std::string(wire::kOpRetireBlock), notice, {}});
  }
}

void EngineConnection::SendEvent(wire::Message message) {
  const std::string op = message.op;
  try {
    Send(std::move(message));
  } catch (const std::exception& error) {
    // No call waits on an event: it is dropped, the connection goes on.
    TraceFailure("a " + op + " message was not sent: " + wire::MakeValidUTF8(error.what()));
  }
}

wire::Message EngineConnection::ReplyMessage(std::uint64_t callID, std::int32_t status, const std::string& error, ns::Variant body,
                                             std::vector<int> descriptors) {
  if (!body) body = Object();
  ns::AddToObject(body, u8"status", ns::MakeInt(status));
  if (status != kConnectionStatus_Success) ns::AddToObject(body, u8"message", ns::MakeText(std::string_view(error)));
  return wire::Message{callID, std::string(wire::kOpReply), std::move(body), std::move(descriptors)};
}

void EngineConnection::SendReply(std::uint64_t callID, Reply reply) {
  // Texts from files may quote bytes that are not UTF-8; a message carries only UTF-8.
  const std::string error = wire::MakeValidUTF8(reply.error);
  if (reply.status != kConnectionStatus_Success) TraceFailure(error);
  std::string reason;
  try {
    Send(ReplyMessage(callID, reply.status, error, reply.body, reply.descriptors));
    return;
  } catch (const wire::EncodeError& encodeError) {
    reason = wire::MakeValidUTF8(encodeError.what());
  } catch (const std::exception& sendError) {
    // Whether any of it reached the client is unknown: only ending the connection
    // answers the call for certain.
    FailConnection("the reply to call " + std::to_string(callID) + " could not be sent: " + wire::MakeValidUTF8(sendError.what()));
    return;
  }
  // Nothing was carried: the call is answered with a failure instead, and what the
  // reply held on this side (a new object, a block) is given back.
  Undo(reply);
  const std::string failure = "the render server could not encode its reply: " + reason;
  TraceFailure(failure);
  try {
    Send(ReplyMessage(callID, kConnectionStatus_Failed, failure, nullptr, {}));
    return;
  } catch (const std::exception& sendError) {
    reason = wire::MakeValidUTF8(sendError.what());
  }
  FailConnection("the failure reply to call " + std::to_string(callID) + " could not be sent: " + reason);
}

void EngineConnection::FailConnection(const std::string& reason) {
  TraceFailure(reason);
  std::shared_ptr<wire::MessageSink> toClient;
  {
    std::lock_guard lock(mMutex);
    toClient = mToClient;
  }
  // The client ends every call still waiting on this connection.
  if (toClient) toClient->Fail(reason);
  Close();
}

EngineConnection::Reply EngineConnection::Handle(const wire::Message& message, const Prepared& prepared, Engine& engine) {
  const ns::Variant& body = message.body;
  const std::string& op = message.op;
  if (op == wire::kOpHello) return Hello(body);
  if (!prepared.hasTarget) return Fail(kConnectionStatus_NotFound, op + ": the object it names does not exist (any more)");
  const EngineObject& target = prepared.target;
  const auto wrongTarget = [&] { return Fail(kConnectionStatus_Unsupported, op + ": not offered by this object"); };
  if (const auto* server = std::get_if<std::shared_ptr<ServerObject>>(&target)) {
    if (op == wire::kOpConnect) return Connect(**server, body);
    if (op == wire::kOpGetFileServer) return GetFileServer(**server);
    return wrongTarget();
  }
  if (const auto* session = std::get_if<std::shared_ptr<SessionObject>>(&target)) {
    if (op == wire::kOpOpenProject) return OpenProject(**session, body, engine);
    if (op == wire::kOpOpenUbiqaAsset) return OpenUbiqaAsset(**session, body, engine);
    return wrongTarget();
  }
  if (const auto* fileServer = std::get_if<std::shared_ptr<FileServerObject>>(&target)) {
    if (op == wire::kOpOpenFile) return OpenFile(**fileServer, body, engine);
    return wrongTarget();
  }
  if (const auto* project = std::get_if<std::shared_ptr<ProjectObject>>(&target)) {
    if (op == wire::kOpGetSource) return GetSource(**project, body, engine);
    if (op == wire::kOpIsSourceLinked) return IsSourceLinked(**project, body, engine);
    if (op == wire::kOpGetItemsAsXML) return GetItemsAsXML(**project, body, engine);
    return wrongTarget();
  }
  if (const auto* source = std::get_if<std::shared_ptr<const SourceObject>>(&target)) {
    const SourceModel& model = *(*source)->source;
    Reply reply;
    if (op == wire::kOpGetVideoRenderer) {
      reply = GetVideoRenderer(*source, body);
    } else if (op == wire::kOpGetAudioRenderer) {
      reply = GetAudioRenderer(*source, body);
    } else if (op == wire::kOpRenderXMP) {
      reply.body = Object();
      const std::string xmp = RenderXmpPacket(*(*source)->project, model, wire::RationalFromVariant(ns::GetObject(body).at(u8"start")),
                                              wire::RationalFromVariant(ns::GetObject(body).at(u8"length")));
      ns::AddToObject(reply.body, u8"value", ns::MakeText(std::string_view(xmp)));
    } else if (op == wire::kOpDoesSourceContainLink) {
      reply.body = Object();
      ns::AddToObject(reply.body, u8"value", ns::MakeBool(!model.links.empty()));
    } else if (op == wire::kOpSendRequest) {
      const ns::Variant* request = ns::FindInObject(body, u8"request");
      const NamedRequestResult result = AnswerNamedRequest(*(*source)->project, model, request ? *request : ns::Variant());
      reply.status = result.status;
      reply.error = result.error;
      reply.body = Object();
      if (result.reply) ns::AddToObject(reply.body, u8"reply", result.reply);
    } else {
      return wrongTarget();
    }
    reply.faultPath = (*source)->project->path;
    return reply;
  }
  if (const auto* video = std::get_if<std::shared_ptr<VideoRendererObject>>(&target)) {
    if (op != wire::kOpRenderVideo) return wrongTarget();
    Reply reply = RenderVideo(**video, body);
    reply.faultPath = (*video)->source->project->path;
    return reply;
  }
  if (const auto* audio = std::get_if<std::shared_ptr<AudioRendererObject>>(&target)) {
    if (op != wire::kOpRenderAudio) return wrongTarget();
    Reply reply = RenderAudio(**audio, prepared);
    reply.faultPath = (*audio)->source->project->path;
    return reply;
  }
  return wrongTarget();
}

EngineConnection::Reply EngineConnection::Hello(const ns::Variant& body) {
  const std::string application = Utf8(ns::GetObject(body).at(u8"application"));
  if (!IsKnownApplication(application)) return Fail(kConnectionStatus_Unsupported, "no render server for application \"" + application + "\"");
  const auto connectionType = ns::GetIntegerInObject<std::int32_t>(body, u8"connectionType");
  if (connectionType != 0 && connectionType != 1)
    return Fail(kConnectionStatus_Unsupported, "connection type " + std::to_string(connectionType) + " is not 0 or 1");
  const auto version = ns::GetIntegerInObject<std::int64_t>(body, u8"version");
  if (version != wire::kProtocolVersion) return Fail(kConnectionStatus_Unsupported, "link protocol version " + std::to_string(version));
  Reply reply;
  reply.createdHandle = AddObject(std::make_shared<ServerObject>(ServerObject{application, connectionType}));
  reply.body = Object();
  ns::AddToObject(reply.body, u8"handle", ns::MakeUInt(reply.createdHandle));
  return reply;
}

EngineConnection::Reply EngineConnection::Connect(const ServerObject& server, const ns::Variant& body) {
  const auto connectionType = ns::GetIntegerInObject<std::int32_t>(body, u8"connectionType", -1);
  if (connectionType < -1 || connectionType > 1)
    return Fail(kConnectionStatus_Unsupported, "connection type " + std::to_string(connectionType) + " is not -1, 0 or 1");
  auto session = std::make_shared<SessionObject>(SessionObject{server.application, 0});
  Reply reply;
  reply.createdHandle = AddObject(session);
  session->handle = reply.createdHandle;
  reply.body = Object();
  ns::AddToObject(reply.body, u8"handle", ns::MakeUInt(reply.createdHandle));
  return reply;
}

EngineConnection::Reply EngineConnection::GetFileServer(const ServerObject& server) {
  if (server.application != "Rastel" && server.application != "Splica")
    return Fail(kConnectionStatus_Unsupported, server.application + " servers have no file server");
  Reply reply;
  reply.createdHandle = AddObject(std::make_shared<FileServerObject>(FileServerObject{server.application}));
  reply.body = Object();
  ns::AddToObject(reply.body, u8"handle", ns::MakeUInt(reply.createdHandle));
  return reply;
}

void EngineConnection::SendProgress(std::uint64_t session, const std::string& text, double fraction,
                                    const std::vector<std::string>& arguments) {
  const ns::Variant body = Object();
  ns::AddToObject(body, u8"handle", ns::MakeUInt(session));
  ns::AddToObject(body, u8"text", ns::MakeText(std::string_view(text)));
  ns::AddToObject(body, u8"fraction", ns::MakeDouble(fraction));
  const ns::Variant args = ns::MakeArray();
  for (const auto& argument : arguments) ns::AppendToArray(args, ns::MakeText(std::string_view(argument)));
  ns::AddToObject(body, u8"args", args);
  SendEvent(wire::Message{0, std::string(wire::kOpProgress), body, {}});
}

EngineConnection::Reply EngineConnection::OpenProject(const SessionObject& session, const ns::Variant& body, Engine& engine) {
  const std::string path = PathIn(body);
  if (!IsProjectExtensionOf(session.application, Extension(path))) {
    if (session.application == "Rastel") return Fail(kConnectionStatus_Unsupported, path + ": Rastel documents open through the file server");
    return Fail(kConnectionStatus_Unsupported, path + ": not a " + session.application + " project (by its extension)");
  }
  SendProgress(session.handle, "$$$/VeyraLink/Progress/OpeningProject=Opening ^1", 0.0, {FileName(path)});
  const ProjectReadResult read = engine.Store().Get(path);
  if (!read.model) return Fail(read.status, read.error);
  SendProgress(session.handle, "$$$/VeyraLink/Progress/ReadProject=Read ^1 items of ^2", 1.0,
               {std::to_string(read.model->sources.size()), FileName(path)});
  Reply reply;
  reply.createdHandle = AddObject(std::make_shared<ProjectObject>(ProjectObject{session.application, path}));
  reply.body = Object();
  ns::AddToObject(reply.body, u8"handle", ns::MakeUInt(reply.createdHandle));
  reply.faultPath = path;
  return reply;
}

EngineConnection::Reply EngineConnection::SourceReply(std::shared_ptr<const ProjectModel> project, const SourceModel& source,
                                                      const UbiqaAssetRequestInfo* asset) {
  wire::SourceDescription d;
  d.id = source.id;
  d.name = UTF8to16(std::string_view(source.name));
  d.duration = source.duration;
  d.start = source.start;
  d.workIn = source.workIn;
  d.workOut = source.workOut;
  d.tickCount = source.tickCount;
  d.frameRate = nuvmediatypes::FrameRate::FromRate(source.frameRate);
  d.frame = {source.x, source.y, source.width, source.height};
  d.pixelAspectRatio = source.pixelAspectRatio;
  d.fieldType = static_cast<nuvmediatypes::FieldType>(source.fieldType);
  d.nativeFieldType = static_cast<nuvmediatypes::FieldType>(source.nativeFieldType);
  d.nativePixelFormats = source.pixelFormats;
  d.dropFrame = source.dropFrame;
  d.hasAudio = source.hasAudio;
  if (source.hasAudio) {
    for (const std::uint32_t label : source.audio.channels) d.channelLayout.push_back({label});
    d.sampleRate = nuvmediatypes::FrameRate::FromRate(source.audio.sampleRate);
  }
  std::memcpy(d.alphaMatte, source.alphaMatte, sizeof d.alphaMatte);
  d.parentProjectPath = UTF8to16(std::string_view(project->path));
  d.info.projectFile = nuvcore::filesupport::File(d.parentProjectPath);
  if (asset) d.info.assetRequest = *asset;
  d.info.application = UTF8to16(std::string_view(project->application));
  d.info.description = UTF8to16(std::string_view(project->application + " " + source.kind + " " + source.name + " in " + FileName(project->path)));
  d.info.sourceID = source.id;
  d.info.sourceName = d.name;
  d.info.kind = UTF8to16(std::string_view(source.kind));
  d.contentState = source.contentState;
  Reply reply;
  reply.createdHandle = AddObject(std::make_shared<const SourceObject>(SourceObject{project, &source}));
  reply.body = Object();
  ns::AddToObject(reply.body, u8"handle", ns::MakeUInt(reply.createdHandle));
  ns::AddToObject(reply.body, u8"description", d.ToVariant());
  reply.faultPath = project->path;
  return reply;
}

EngineConnection::Reply EngineConnection::OpenUbiqaAsset(const SessionObject& session, const ns::Variant& body, Engine& engine) {
  if (session.application != "Vitrel") return Fail(kConnectionStatus_Unsupported, session.application + " servers open no remote assets");
  const UbiqaAssetRequestInfo asset = wire::AssetRequestFromVariant(ns::GetObject(body).at(u8"asset"));
  if (!asset.IsFilled() || asset.Location().empty()) return Fail(kConnectionStatus_BadInput, "a remote-asset request that is not filled in");
  const std::string path(asset.Location());
  if (!IsProjectExtensionOf("Vitrel", Extension(path))) return Fail(kConnectionStatus_Unsupported, path + ": a remote asset must be a Vitrel project");
  const ProjectReadResult read = engine.Store().Get(path);
  if (!read.model) return Fail(read.status, read.error);
  const SourceModel* source = read.model->Find(asset.assetID);
  if (!source) return Fail(kConnectionStatus_NotFound, path + ": no source " + asset.assetID.AsStdString());
  return SourceReply(read.model, *source, &asset);
}

EngineConnection::Reply EngineConnection::OpenFile(const FileServerObject& fileServer, const ns::Variant& body, Engine& engine) {
  const std::string path = PathIn(body);
  const std::string extension = Extension(path);
  const bool rastel = fileServer.application == "Rastel";
  if (rastel ? extension != ".rzd" : extension != ".xml")
    return Fail(kConnectionStatus_Unsupported, path + (rastel ? ": not a Rastel document (.rzd)" : ": not a Final Cut Pro XML file (.xml)"));
  const ProjectReadResult read = engine.Store().Get(path);
  if (!read.model) return Fail(read.status, read.error);
  if (read.model->sources.empty()) return Fail(kConnectionStatus_NotFound, path + ": holds no source");
  const SourceModel& first = read.model->sources.front();
  Reply reply = SourceReply(read.model, first);
  ns::AddToObject(reply.body, u8"name", ns::MakeText(std::string_view(first.name)));
  ns::AddToObject(reply.body, u8"count", ns::MakeInt(static_cast<std::int64_t>(read.model->sources.size())));
  ns::AddToObject(reply.body, u8"application", ns::MakeText(std::string_view(read.model->application)));
  return reply;
}

EngineConnection::Reply EngineConnection::GetSource(const ProjectObject& project, const ns::Variant& body, Engine& engine) {
  const auto id = wire::GuidFromVariant(ns::GetObject(body).at(u8"id"));
  const ProjectReadResult read = engine.Store().Get(project.path);
  if (!read.model) return Fail(read.status, read.error);
  const SourceModel* source = read.model->Find(id);
  if (!source) {
    Reply reply = Fail(kConnectionStatus_NotFound, project.path + ": no source " + id.AsStdString());
    reply.faultPath = project.path;
    return reply;
  }
  return SourceReply(read.model, *source);
}

EngineConnection::Reply EngineConnection::IsSourceLinked(const ProjectObject& project, const ns::Variant& body, Engine& engine) {
  const auto id = wire::GuidFromVariant(ns::GetObject(body).at(u8"id"));
  const ProjectReadResult read = engine.Store().Get(project.path);
  if (!read.model) return Fail(read.status, read.error);
  bool linked = false;
  for (const auto& source : read.model->sources)
    linked = linked || std::find(source.links.begin(), source.links.end(), id) != source.links.end();
  Reply reply;
  reply.body = Object();
  ns::AddToObject(reply.body, u8"value", ns::MakeBool(linked));
  reply.faultPath = project.path;
  return reply;
}

EngineConnection::Reply EngineConnection::GetItemsAsXML(const ProjectObject& project, const ns::Variant& body, Engine& engine) {
  std::vector<nuvcore::utility::Guid> ids;
  for (const auto& id : ns::GetArrayInObject(body, u8"ids")) ids.push_back(wire::GuidFromVariant(id));
  const ProjectReadResult read = engine.Store().Get(project.path);
  if (!read.model) return Fail(read.status, read.error);
  Reply reply;
  reply.body = Object();
  ns::AddToObject(reply.body, u8"value", ns::MakeText(std::string_view(WriteItemsXml(*read.model, ids))));
  reply.faultPath = project.path;
  return reply;
}

EngineConnection::Reply EngineConnection::GetVideoRenderer(const std::shared_ptr<const SourceObject>& source, const ns::Variant& body) {
  const SourceModel& model = *source->source;
  const VideoRenderOptions options = wire::VideoOptionsFromVariant(ns::GetObject(body).at(u8"options"));
  auto renderer = std::make_shared<VideoRendererObject>();
  renderer->source = source;
  bool found = false;
  for (const auto& format : options.GetPixelFormats()) {
    if (format == nuvmediatypes::kPixelFormat_Any) {
      renderer->format = nuvmediatypes::kPixelFormat_BGRA_8u;
    } else if (IsPaintableFormat(format)) {
      renderer->format = format;
    } else {
      continue;
    }
    found = true;
    break;
  }
  if (!found && options.GetPixelFormats().empty()) {
    renderer->format = nuvmediatypes::kPixelFormat_BGRA_8u;
    for (const auto& native : model.pixelFormats)
      if (IsPaintableFormat(native)) {
        renderer->format = native;
        break;
      }
    found = true;
  }
  if (!found) return Fail(kConnectionStatus_Unsupported, model.name + ": none of the asked pixel formats can be rendered");
  auto [width, height] = options.GetBounds();
  if (width < 0 || height < 0) return Fail(kConnectionStatus_BadInput, model.name + ": negative render bounds");
  renderer->width = width == 0 ? model.width : width;
  renderer->height = height == 0 ? model.height : height;
  if (renderer->width > kMaxFrameDimension || renderer->height > kMaxFrameDimension)
    return Fail(kConnectionStatus_BadInput, model.name + ": render bounds " + std::to_string(renderer->width) + " x " +
                                                 std::to_string(renderer->height) + " exceed " + std::to_string(kMaxFrameDimension));
  const std::uint64_t bytes = std::uint64_t(renderer->width) * std::uint64_t(renderer->height) * nuvmediatypes::BytesPerPixel(renderer->format);
  if (bytes > kMaxFrameBytes) return Fail(kConnectionStatus_BadInput, model.name + ": a frame of " + std::to_string(bytes) + " bytes exceeds the limit");
  renderer->fieldType = options.GetFieldType() == nuvmediatypes::kFieldType_Any ? model.fieldType : options.GetFieldType();
  Reply reply;
  reply.createdHandle = AddObject(renderer);
  reply.body = Object();
  ns::AddToObject(reply.body, u8"handle", ns::MakeUInt(reply.createdHandle));
  return reply;
}

EngineConnection::Reply EngineConnection::GetAudioRenderer(const std::shared_ptr<const SourceObject>& source, const ns::Variant& body) {
  const SourceModel& model = *source->source;
  if (!model.hasAudio) return Fail(kConnectionStatus_Unsupported, model.name + ": has no audio");
  const AudioRenderOptions options = wire::AudioOptionsFromVariant(ns::GetObject(body).at(u8"options"));
  const RatioTime start = wire::RationalFromVariant(ns::GetObject(body).at(u8"start"));
  const auto count = ns::GetIntegerInObject<std::uint64_t>(body, u8"count");
  auto renderer = std::make_shared<AudioRendererObject>();
  renderer->source = source;
  renderer->channels = options.GetAudioChannelLayout().empty() ? model.audio.channels.size() : options.GetAudioChannelLayout().size();
  if (renderer->channels > kMaxAudioChannels) return Fail(kConnectionStatus_BadInput, model.name + ": too many audio channels");
  RatioTime rate(model.audio.sampleRate);
  if (options.GetSampleRate().IsValid()) rate = options.GetSampleRate().PerSecond();
  if (rate <= RatioTime(0) || rate > RatioTime(kMaxSampleRate)) return Fail(kConnectionStatus_BadInput, model.name + ": sample rate out of range");
  renderer->samplesPerSecond = boost::rational_cast<double>(rate);
  if (count < renderer->channels || count > kMaxAudioBlockSamples)
    return Fail(kConnectionStatus_BadInput, model.name + ": a block of " + std::to_string(count) + " samples for " +
                                                 std::to_string(renderer->channels) + " channels is outside the limits");
  if (start < RatioTime(0)) return Fail(kConnectionStatus_BadInput, model.name + ": audio cannot start before 0");
  renderer->framesPerBlock = static_cast<std::uint32_t>(count / renderer->channels);
  renderer->totalFrames = FloorProduct(model.duration, rate);
  // The sample the start falls in, as the host counts it: the start as a TickTime (to
  // the nearest tick), floored to a sample index like TickTime::ToFrame64, so that a
  // stream begun after a jump neither skips nor repeats a sample.
  renderer->nextFrame = FloorProduct(nuvmediatypes::TimeToRatioTime(nuvmediatypes::RatioTimeToTime(start)), rate);
  Reply reply;
  reply.createdHandle = AddObject(renderer);
  reply.body = Object();
  ns::AddToObject(reply.body, u8"handle", ns::MakeUInt(reply.createdHandle));
  return reply;
}

EngineConnection::Reply EngineConnection::RenderVideo(VideoRendererObject& renderer, const ns::Variant& body) {
  const auto requestID = wire::GuidFromVariant(ns::GetObject(body).at(u8"requestID"));
  const RatioTime time = wire::RationalFromVariant(ns::GetObject(body).at(u8"time"));
  {
    std::lock_guard lock(renderer.mutex);
    if (renderer.cancelled.erase(requestID)) return Fail(kConnectionStatus_Cancelled, "render cancelled");
  }
  const SourceModel& model = *renderer.source->source;
  const std::int64_t lastFrame = std::max<std::int64_t>(0, CeilProduct(model.duration, model.frameRate) - 1);
  const std::int64_t index = std::clamp<std::int64_t>(FloorProduct(time, model.frameRate), 0, lastFrame);
  const std::uint32_t bytesPerPixel = nuvmediatypes::BytesPerPixel(renderer.format);
  const std::uint32_t rowBytes = static_cast<std::uint32_t>(renderer.width) * bytesPerPixel;
  const std::size_t bytes = xlane::VideoBlockBytes(rowBytes, static_cast<std::uint32_t>(renderer.height));
  const xlane::BlockPool::Loan loan = mPool.Acquire(bytes);
  xlane::VideoBlockHeader header{};
  header.width = static_cast<std::uint32_t>(renderer.width);
  header.height = static_cast<std::uint32_t>(renderer.height);
  header.rowBytes = rowBytes;
  header.pixelFourCC = renderer.format.fourcc;
  header.pixelProperties = renderer.format.properties;
  header.aspectNumerator = model.pixelAspectRatio.numerator;
  header.aspectDenominator = model.pixelAspectRatio.denominator;
  header.fieldType = renderer.fieldType;
  std::uint8_t* pixels = xlane::WriteVideoBlockHeader(loan.data, loan.capacity, header);
  Reply reply;
  reply.loan = loan;
  if (!pixels || !PaintFrame(index, renderer.width, renderer.height, renderer.format, pixels, rowBytes)) {
    SendRetired(mPool.ReturnUndelivered(loan));
    return Fail(kConnectionStatus_Failed, model.name + ": the frame could not be painted");
  }
  const ns::Variant block = Object();
  ns::AddToObject(block, u8"id", ns::MakeUInt(loan.id));
  ns::AddToObject(block, u8"size", ns::MakeUInt(bytes));
  ns::AddToObject(block, u8"fd", ns::MakeInt(loan.firstLoan ? 0 : -1));
  if (loan.firstLoan) reply.descriptors.push_back(loan.descriptor);
  reply.body = Object();
  ns::AddToObject(reply.body, wire::kMemberBlock, block);
  ns::AddToObject(reply.body, u8"frame", ns::MakeInt(index));
  return reply;
}

EngineConnection::Reply EngineConnection::RenderAudio(AudioRendererObject& renderer, const Prepared& prepared) {
  const SourceModel& model = *renderer.source->source;
  const ns::Variant block = Object();
  Reply reply;
  if (prepared.audioFrames == 0) {
    ns::AddToObject(block, u8"id", ns::MakeUInt(0));
    ns::AddToObject(block, u8"size", ns::MakeUInt(0));
  } else {
    const std::size_t bytes = std::size_t(prepared.audioFrames) * renderer.channels * sizeof(float);
    const xlane::BlockPool::Loan loan = mPool.Acquire(bytes);
    reply.loan = loan;
    RenderTones(reinterpret_cast<float*>(loan.data), prepared.audioFrames, renderer.channels, prepared.audioFirstFrame,
                model.audio.tones, model.audio.amplitude, renderer.samplesPerSecond);
    ns::AddToObject(block, u8"id", ns::MakeUInt(loan.id));
    ns::AddToObject(block, u8"size", ns::MakeUInt(bytes));
    ns::AddToObject(block, u8"fd", ns::MakeInt(loan.firstLoan ? 0 : -1));
    if (loan.firstLoan) reply.descriptors.push_back(loan.descriptor);
  }
  reply.body = Object();
  ns::AddToObject(reply.body, wire::kMemberBlock, block);
  ns::AddToObject(reply.body, u8"firstFrame", ns::MakeInt(prepared.audioFirstFrame));
  return reply;
}

}  // namespace veyra::renderserver
