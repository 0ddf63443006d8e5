#include "EngineConnection.h"

#include <algorithm>
#include <exception>

#include "Engine.h"
#include "NamedRequests.h"
#include "OperationTable.h"
#include "linkwire/ConnectionStatus.h"
#include "linkwire/Protocol.h"
#include "linkwire/SharedMemoryError.h"
#include "linkwire/ValidUTF8.h"
#include "linkwire/Values.h"
#include "nuvcore/debug/Trace.h"
#include "nuvcore/serialization/Readers.h"

namespace veyra::renderserver {

namespace ns = nuvcore::serialization;

namespace {

void TraceFailure(const std::string& text) {
  if (nuvcore::debug::TraceEnabled("VeyraRenderServer", 0, true))
    nuvcore::debug::Trace("<VeyraRenderServer> <0> " + text + "\r\n");
}

wire::Message ReplyMessage(std::uint64_t callID, std::int32_t status, const std::string& error, ns::Variant body,
                           std::vector<int> descriptors, const std::vector<std::string>& warnings = {}) {
  if (!body) body = ns::MakeObject();
  ns::AddToObject(body, u8"status", ns::MakeInt(status));
  if (status != kConnectionStatus_Success) ns::AddToObject(body, u8"message", ns::MakeText(std::string_view(error)));
  if (!warnings.empty()) {
    const ns::Variant list = ns::MakeArray();
    for (const std::string& warning : warnings) ns::AppendToArray(list, ns::MakeText(std::string_view(warning)));
    ns::AddToObject(body, wire::kMemberWarnings, list);
  }
  return wire::Message{callID, std::string(wire::kOpReply), std::move(body), std::move(descriptors)};
}

}  // namespace

std::shared_ptr<EngineConnection> EngineConnection::Create(std::weak_ptr<Engine> engine, std::shared_ptr<wire::MessageSink> toClient,
                                                           std::shared_ptr<xlane::IdleBlockBudget> idleBlocks) {
  auto connection = std::make_shared<EngineConnection>(std::move(engine), std::move(toClient));
  const std::weak_ptr<EngineConnection> weak = connection;
  connection->mPool = std::make_unique<xlane::BlockPool>("veyra-link-block", std::move(idleBlocks),
                                                         [weak](const std::vector<std::uint64_t>& retired) {
                                                           if (const auto self = weak.lock()) self->SendRetired(retired);
                                                         });
  return connection;
}

EngineConnection::EngineConnection(std::weak_ptr<Engine> engine, std::shared_ptr<wire::MessageSink> toClient)
    : mEngine(std::move(engine)), mToClient(std::move(toClient)) {}

void EngineConnection::Close() {
  std::map<std::uint64_t, EngineObject> objects;
  std::shared_ptr<wire::MessageSink> toClient;
  std::lock_guard lock(mMutex);
  objects.swap(mObjects);
  toClient.swap(mToClient);
}

ProjectStore& EngineConnection::Store() {
  const auto engine = mEngine.lock();
  if (!engine) throw std::runtime_error("the render server has stopped");
  return engine->Store();
}

std::uint64_t EngineConnection::AddObject(EngineObject object) {
  std::lock_guard lock(mMutex);
  const std::uint64_t handle = mNextHandle++;
  mObjects.emplace(handle, std::move(object));
  return handle;
}

void EngineConnection::ReleaseObject(std::uint64_t handle) {
  EngineObject released;
  std::lock_guard lock(mMutex);
  const auto it = mObjects.find(handle);
  if (it == mObjects.end()) return;
  released = std::move(it->second);
  mObjects.erase(it);
}

void EngineConnection::Send(wire::Message message) {
  std::shared_ptr<wire::MessageSink> toClient;
  {
    std::lock_guard lock(mMutex);
    toClient = mToClient;
  }
  if (toClient) toClient->Deliver(std::move(message));
}

bool EngineConnection::ReceiveOneWay(const wire::Message& message) {
  const ns::Variant& body = message.body;
  if (message.op == wire::kOpRelease) {
    ReleaseObject(ns::GetIntegerInObject<std::uint64_t>(body, u8"handle"));
    return true;
  }
  if (message.op == wire::kOpReturnBlock) {
    const auto block = ns::GetIntegerInObject<std::uint64_t>(body, u8"block");
    if (ns::GetBoolInObject(body, wire::kMemberUnmapped)) {
      mPool->Discard(block);
    } else {
      mPool->Return(block);
    }
    return true;
  }
  if (message.op == wire::kOpReleaseIdleBlocks) {
    mPool->RetireIdle();
    return true;
  }
  if (message.op == wire::kOpCancelVideoRender) {
    const auto handle = ns::GetIntegerInObject<std::uint64_t>(body, u8"handle");
    const auto id = wire::GuidFromVariant(ns::GetObject(body).at(u8"requestID"));
    std::shared_ptr<VideoRendererObject> renderer;
    {
      std::lock_guard lock(mMutex);
      const auto it = mObjects.find(handle);
      if (it != mObjects.end())
        if (const auto* video = std::get_if<std::shared_ptr<VideoRendererObject>>(&it->second)) renderer = *video;
    }
    // Applies to the renders of that identifier in flight, and to nothing else.
    if (renderer) renderer->cancels.Cancel(id);
    return true;
  }
  return message.callID == 0;
}

bool EngineConnection::RunsWhereReceived(const std::string& op, const Call& call) {
  if (op != wire::kOpRenderVideo) return false;
  const auto* video = std::get_if<std::shared_ptr<VideoRendererObject>>(&call.target);
  if (!video) return false;
  const VideoRendererObject& renderer = **video;
  const std::uint64_t pixelBytes =
      std::uint64_t(std::max(0, renderer.width)) * std::uint64_t(std::max(0, renderer.height)) * nuvmediatypes::BytesPerPixel(renderer.format);
  return pixelBytes <= kFrameBytesPaintedWhereReceived;
}

Call EngineConnection::Prepare(const wire::Message& message) {
  Call call;
  call.callID = message.callID;
  call.body = message.body;
  if (const ns::Variant* handle = ns::FindInObject(message.body, u8"handle")) {
    std::lock_guard lock(mMutex);
    const auto it = mObjects.find(ns::GetInteger<std::uint64_t>(*handle));
    if (it != mObjects.end()) {
      call.target = it->second;
      call.hasTarget = true;
    }
  }
  if (!call.hasTarget) return call;
  if (const auto* video = std::get_if<std::shared_ptr<VideoRendererObject>>(&call.target); video && message.op == wire::kOpRenderVideo) {
    (*video)->cancels.Begin(call.callID, wire::GuidFromVariant(ns::GetObject(message.body).at(u8"requestID")));
  }
  if (const auto* audio = std::get_if<std::shared_ptr<AudioRendererObject>>(&call.target); audio && message.op == wire::kOpRenderAudio) {
    AudioRendererObject& renderer = **audio;
    const ns::Variant* from = ns::FindInObject(message.body, wire::kMemberFrom);
    const std::int64_t start = from ? ns::GetInteger<std::int64_t>(*from) : 0;
    std::lock_guard lock(renderer.mutex);
    // A client that lost a block asks for it again from where it stands.
    if (from) renderer.nextFrame = std::clamp<std::int64_t>(start, 0, renderer.totalFrames);
    call.audioFirstFrame = renderer.nextFrame;
    const std::int64_t left = std::max<std::int64_t>(0, renderer.totalFrames - renderer.nextFrame);
    call.audioFrames = static_cast<std::uint32_t>(std::min<std::int64_t>(left, renderer.framesPerBlock));
    renderer.nextFrame += call.audioFrames;
  }
  return call;
}

void EngineConnection::Receive(wire::Message message) {
  // The transport's thread enters here: every failure is answered, nothing escapes.
  try {
    if (ReceiveOneWay(message)) return;
    const auto engine = mEngine.lock();
    if (!engine) {
      SendReply(message.callID, CallReply::Failure(kConnectionStatus_Failed, "the render server has stopped"));
      return;
    }
    Call call = Prepare(message);
    if (RunsWhereReceived(message.op, call)) {
      Dispatch(message.op, call);
      return;
    }
    engine->Workers().Post([self = shared_from_this(), op = std::move(message.op), call = std::move(call)] { self->Dispatch(op, call); });
  } catch (const std::exception& error) {
    TraceFailure(std::string("a malformed ") + message.op + " message: " + error.what());
    if (message.callID != 0)
      SendReply(message.callID, CallReply::Failure(kConnectionStatus_BadInput, std::string("malformed message: ") + error.what()));
  } catch (...) {
    TraceFailure("a " + message.op + " message failed with an exception of an unknown kind");
    if (message.callID != 0) SendReply(message.callID, CallReply::Failure(kConnectionStatus_Failed, "the message could not be handled"));
  }
}

CallReply EngineConnection::Handle(const OperationEntry* entry, const std::string& op, const Call& call) {
  if (!entry) return CallReply::Failure(kConnectionStatus_Unsupported, "\"" + op + "\" is not an operation of this render server");
  if (entry->target != TargetKind::kNone) {
    if (!call.hasTarget) return CallReply::Failure(kConnectionStatus_NotFound, op + ": the object it names does not exist (any more)");
    if (KindOf(call.target) != entry->target) return CallReply::Failure(kConnectionStatus_Unsupported, op + ": not offered by this object");
  }
  return entry->handle(*this, call);
}

void EngineConnection::Dispatch(const std::string& op, const Call& call) {
  // An engine thread enters here: every failure is answered, nothing escapes.
  const OperationEntry* entry = FindOperation(op);
  const auto engine = mEngine.lock();
  const auto endRender = [&] {
    if (const auto* video = std::get_if<std::shared_ptr<VideoRendererObject>>(&call.target); video && op == wire::kOpRenderVideo)
      (*video)->cancels.End(call.callID);
  };
  if (!engine) {
    endRender();
    SendReply(call.callID, CallReply::Failure(kConnectionStatus_Failed, "the render server has stopped"));
    return;
  }
  CallReply reply;
  std::string requestName;
  try {
    reply = Handle(entry, op, call);
    if (op == wire::kOpSendRequest)
      if (const ns::Variant* request = ns::FindInObject(call.body, u8"request")) requestName = NamedRequestName(*request);
  } catch (const xlane::SharedMemoryError& error) {
    reply = CallReply::Failure(error.IsShortage() ? kConnectionStatus_OutOfResources : kConnectionStatus_Failed, error.what());
  } catch (const std::exception& error) {
    reply = CallReply::Failure(kConnectionStatus_BadInput, op + ": malformed request: " + error.what());
  } catch (...) {
    reply = CallReply::Failure(kConnectionStatus_Failed, op + ": failed with an exception of an unknown kind");
  }
  endRender();
  if (!entry) {
    SendReply(call.callID, std::move(reply));
    return;
  }
  Finish(call, std::move(reply), entry->operation, requestName, *engine);
}

void EngineConnection::Finish(const Call& call, CallReply reply, Operation operation, const std::string& requestName, Engine& engine) {
  const std::uint64_t callID = call.callID;
  const auto fault = reply.faultPath.empty() ? std::nullopt : engine.Store().ConsumeFault(reply.faultPath, operation, requestName);
  if (reply.status != kConnectionStatus_Success || (fault && fault->action != Fault::Action::kLate)) GiveBackAudioFrames(call);
  if (!fault) {
    SendReply(callID, std::move(reply));
    return;
  }
  if (fault->action == Fault::Action::kLate) {
    auto held = std::make_shared<CallReply>(std::move(reply));
    engine.Workers().PostAfter(std::chrono::milliseconds(fault->delayMilliseconds),
                               [self = shared_from_this(), callID, held] { self->SendReply(callID, std::move(*held)); });
    return;
  }
  const std::string faultPath = reply.faultPath;
  Undo(reply);
  if (fault->action == Fault::Action::kEmpty) {
    CallReply empty;
    empty.body = ns::MakeObject();
    ns::AddToObject(empty.body, u8"empty", ns::MakeBool(true));
    SendReply(callID, std::move(empty));
    return;
  }
  SendReply(callID, CallReply::Failure(fault->status, "injected fault from " + faultPath));
}

void EngineConnection::GiveBackAudioFrames(const Call& call) {
  const auto* audio = std::get_if<std::shared_ptr<AudioRendererObject>>(&call.target);
  if (!audio || call.audioFrames == 0) return;
  AudioRendererObject& renderer = **audio;
  std::lock_guard lock(renderer.mutex);
  // Only while no later block was reserved: the stream then stands where it stood.
  if (renderer.nextFrame == call.audioFirstFrame + call.audioFrames) renderer.nextFrame = call.audioFirstFrame;
}

void EngineConnection::Undo(CallReply& reply) {
  if (reply.createdHandle != 0) ReleaseObject(reply.createdHandle);
  reply.createdHandle = 0;
  reply.loan = xlane::BlockLoan();
}

void EngineConnection::SendRetired(const std::vector<std::uint64_t>& retired) {
  for (const std::uint64_t id : retired) {
    const ns::Variant notice = ns::MakeObject();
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

void EngineConnection::SendReply(std::uint64_t callID, CallReply reply) {
  // Texts from files may quote bytes that are not UTF-8; a message carries only UTF-8.
  const std::string error = wire::MakeValidUTF8(reply.error);
  if (reply.status != kConnectionStatus_Success) TraceFailure(error);
  std::vector<std::string> warnings;
  for (const std::string& warning : reply.warnings) {
    warnings.push_back(wire::MakeValidUTF8(warning));
    TraceFailure(std::string(wire::kWarningPrefix) + warnings.back());  // the same line as a failure's, marked
  }
  std::string reason;
  std::string failure = "the render server could not encode its reply: ";
  std::int32_t status = kConnectionStatus_Failed;
  try {
    Send(ReplyMessage(callID, reply.status, error, reply.body, reply.descriptors, warnings));
    reply.loan.Commit();
    return;
  } catch (const wire::NoRoomError& noRoom) {
    // A client that leaves many replies unread, or a block that cannot wait with its
    // reply: the call fails as short of resources, so that the client can back off.
    reason = wire::MakeValidUTF8(noRoom.what());
    failure = "the render server has no room for its reply now: ";
    status = kConnectionStatus_OutOfResources;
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
  failure += reason;
  TraceFailure(failure);
  try {
    Send(ReplyMessage(callID, status, failure, nullptr, {}));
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

void EngineConnection::SendProgress(std::uint64_t session, const std::string& text, double fraction,
                                    const std::vector<std::string>& arguments) {
  const ns::Variant body = ns::MakeObject();
  ns::AddToObject(body, u8"handle", ns::MakeUInt(session));
  ns::AddToObject(body, u8"text", ns::MakeText(std::string_view(text)));
  ns::AddToObject(body, u8"fraction", ns::MakeDouble(fraction));
  const ns::Variant args = ns::MakeArray();
  for (const auto& argument : arguments) ns::AppendToArray(args, ns::MakeText(std::string_view(argument)));
  ns::AddToObject(body, u8"args", args);
  SendEvent(wire::Message{0, std::string(wire::kOpProgress), body, {}});
}

}  // namespace veyra::renderserver
