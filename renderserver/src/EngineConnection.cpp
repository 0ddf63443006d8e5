#include "EngineConnection.h"

#include <array>
#include <exception>
#include <utility>

#include "Engine.h"
#include "OperationTable.h"
#include "linkwire/ConnectionStatus.h"
#include "linkwire/Operations.h"
#include "linkwire/SharedMemoryError.h"
#include "linkwire/ValidUTF8.h"
#include "nuvcore/debug/Trace.h"

namespace veyra::renderserver {

namespace ns = nuvcore::serialization;

namespace {

void TraceFailure(const std::string& text) {
  nuvcore::debug::TraceLine("VeyraRenderServer", 0, text);
}

// A call that cannot be accepted: its work is to answer why, on a worker like any call.
class RefusedCall final : public AcceptedCall {
 public:
  RefusedCall(std::int32_t status, std::string reason) : mStatus(status), mReason(std::move(reason)) {}
  CallReply Run(CallContext&) override { return CallReply::Failure(mStatus, mReason); }

 private:
  const std::int32_t mStatus;
  const std::string mReason;
};

wire::Message ReplyMessage(std::uint64_t callID, wire::ReplyStatus status, ns::Variant members, std::vector<int> descriptors) {
  return wire::Message{callID, std::string(wire::kReplyName), status.ToVariant(std::move(members)), std::move(descriptors)};
}

}  // namespace

std::shared_ptr<EngineConnection> EngineConnection::Create(std::weak_ptr<Engine> engine, std::shared_ptr<wire::MessageSink> toClient,
                                                           std::shared_ptr<xlane::BlockPool> blocks,
                                                           std::shared_ptr<xlane::IdleBlockBudget> idleBlocks, const ConnectionLimits& limits,
                                                           std::shared_ptr<wire::WorkLane> lane) {
  auto connection = std::make_shared<EngineConnection>(std::move(engine), std::move(toClient), limits);
  connection->mLane = std::move(lane);
  if (blocks) {
    connection->mPool = std::move(blocks);
    return connection;
  }
  const std::weak_ptr<EngineConnection> weak = connection;
  connection->mPool = std::make_shared<xlane::BlockPool>("veyra-link-block", std::move(idleBlocks),
                                                         [weak](const std::vector<std::uint64_t>& retired) {
                                                           if (const auto self = weak.lock()) self->SendRetired(retired);
                                                         });
  return connection;
}

EngineConnection::EngineConnection(std::weak_ptr<Engine> engine, std::shared_ptr<wire::MessageSink> toClient, const ConnectionLimits& limits)
    : mEngine(std::move(engine)),
      mMaxCallsInFlight(limits.callsInFlight),
      mLentLimits{limits.lentBlocks, limits.lentBytes},
      mToClient(std::move(toClient)) {}

bool EngineConnection::IsClosed() {
  std::lock_guard lock(mMutex);
  return !mToClient;
}

bool EngineConnection::TakeCallInFlight() {
  std::size_t calls = mCallsInFlight.load(std::memory_order_relaxed);
  do {
    if (calls >= mMaxCallsInFlight) return false;
  } while (!mCallsInFlight.compare_exchange_weak(calls, calls + 1, std::memory_order_relaxed));
  return true;
}

void EngineConnection::Close() {
  // Declared before the lock, so they are destroyed after it is released. Object destructors and
  // the sink's destructor therefore never run under mMutex. A second Close swaps in empty values
  // and changes nothing.
  std::map<std::uint64_t, EngineObject> objects;
  std::shared_ptr<wire::MessageSink> toClient;
  std::lock_guard lock(mMutex);
  objects.swap(mObjects);
  toClient.swap(mToClient);
}

ProjectStore& EngineConnection::Store() {
  // The local pointer is dropped on return, so the reference stays valid only while the caller's
  // side holds the engine. Dispatch does that for the whole run of a handler.
  const auto engine = mEngine.lock();
  if (!engine) throw std::runtime_error("the render server has stopped");
  return engine->Store();
}

std::uint64_t EngineConnection::AddObject(EngineObject object) {
  std::lock_guard lock(mMutex);
  // Handles count up from 1 and are not reused, so a stale handle cannot name a newer object, and
  // 0 is free to mean "nothing created" in a reply.
  const std::uint64_t handle = mNextHandle++;
  mObjects.emplace(handle, std::move(object));
  return handle;
}

void EngineConnection::ReleaseObject(std::uint64_t handle) {
  // Outlives the lock below, so if this was the last reference the object is destroyed with mMutex
  // already released. An unknown handle is ignored, which makes a repeated release harmless.
  EngineObject released;
  std::lock_guard lock(mMutex);
  const auto it = mObjects.find(handle);
  if (it == mObjects.end()) return;
  released = std::move(it->second);
  mObjects.erase(it);
}

void EngineConnection::Send(wire::Message message) {
  // The sink is copied under the lock and called outside it, so a slow delivery does not block
  // other users of the handle table. After Close the copy is null and the message is dropped
  // without an error.
  std::shared_ptr<wire::MessageSink> toClient;
  {
    std::lock_guard lock(mMutex);
    toClient = mToClient;
  }
  if (toClient) toClient->Deliver(std::move(message));
}

bool EngineConnection::ReceiveNotice(const wire::Message& message) {
  using Receiver = void (EngineConnection::*)(const ns::Variant& body);
  // In the order of wire::kClientNotices, which it must hold exactly.
  static constexpr std::array<std::pair<std::string_view, Receiver>, 4> kNotices = {{
      {wire::CancelVideoRender::kName, &EngineConnection::ReceiveCancelVideoRender},
      {wire::Release::kName, &EngineConnection::ReceiveRelease},
      {wire::ReturnBlock::kName, &EngineConnection::ReceiveReturnBlock},
      {wire::ReleaseIdleBlocks::kName, &EngineConnection::ReceiveReleaseIdleBlocks},
  }};
  static_assert(kNotices.size() == wire::kClientNotices.size() && [] {
    for (std::size_t i = 0; i < kNotices.size(); ++i)
      if (kNotices[i].first != wire::kClientNotices[i]) return false;
    return true;
  }(), "the engine receives every notice a client sends, and only those");
  for (const auto& [name, receive] : kNotices) {
    if (message.op != name) continue;
    (this->*receive)(message.body);
    return true;
  }
  return message.callID == 0;
}

void EngineConnection::ReceiveRelease(const ns::Variant& body) { ReleaseObject(wire::Release::Body::FromVariant(body).handle); }

void EngineConnection::ReceiveReturnBlock(const ns::Variant& body) {
  const auto notice = wire::ReturnBlock::Body::FromVariant(body);
  if (notice.unmapped) {
    mPool->Discard(notice.block);
  } else {
    mPool->Return(notice.block);
  }
}

void EngineConnection::ReceiveReleaseIdleBlocks(const ns::Variant&) { mPool->RetireIdle(); }

void EngineConnection::ReceiveCancelVideoRender(const ns::Variant& body) {
  const auto notice = wire::CancelVideoRender::Body::FromVariant(body);
  EngineObject object;
  if (!FindObject(notice.handle, object)) return;
  // Applies to the renders of that identifier in flight, and to nothing else.
  if (const auto* video = std::get_if<std::shared_ptr<VideoRendererObject>>(&object)) (*video)->cancels.Cancel(notice.requestID);
}

bool EngineConnection::FindObject(std::uint64_t handle, EngineObject& object) {
  std::lock_guard lock(mMutex);
  const auto it = mObjects.find(handle);
  if (it == mObjects.end()) return false;
  object = it->second;
  return true;
}

std::shared_ptr<AcceptedCall> EngineConnection::Accept(const OperationEntry* entry, const wire::Message& message) {
  if (!entry)
    return std::make_shared<RefusedCall>(kConnectionStatus_Unsupported, "\"" + message.op + "\" is not an operation of this render server");
  const std::string op(entry->name);
  Arrival arrival{message.callID, message.body, {}};
  if (entry->target != wire::TargetKind::kNone) {
    if (!FindObject(wire::TargetHandle(message.body), arrival.target))
      return std::make_shared<RefusedCall>(kConnectionStatus_NotFound, op + ": the object it names does not exist (any more)");
    if (KindOf(arrival.target) != entry->target)
      return std::make_shared<RefusedCall>(kConnectionStatus_Unsupported, op + ": not offered by this object");
  }
  try {
    return entry->accept(arrival);
  } catch (const std::exception& error) {
    return std::make_shared<RefusedCall>(kConnectionStatus_BadInput, op + ": malformed request: " + error.what());
  }
}

void EngineConnection::Receive(wire::Message message) {
  // The transport's thread enters here: every failure is answered, nothing escapes.
  // Every call is counted in flight until its reply (SendReply ends the count); one the
  // bound refuses is counted only for its refusal.
  bool counted = false;
  try {
    if (ReceiveNotice(message)) return;
    counted = TakeCallInFlight();
    if (!counted) {
      // Answered at once, by the thread that read it: a client that asks for more than
      // it reads cannot make the engine queue without end.
      ++mCallsInFlight;
      counted = true;
      SendReply(message.callID, CallReply::Failure(kConnectionStatus_OutOfResources,
                                                   message.op + ": the connection has " + std::to_string(mMaxCallsInFlight) +
                                                       " calls in flight, as many as it may; this one waits for none"));
      return;
    }
    const auto engine = mEngine.lock();
    if (!engine) {
      SendReply(message.callID, CallReply::Failure(kConnectionStatus_Failed, "the render server has stopped"));
      return;
    }
    const OperationEntry* entry = FindOperation(message.op);
    const std::shared_ptr<AcceptedCall> call = Accept(entry, message);
    // A socket's lone render is answered on its reader when no worker would take it
    // sooner: every worker sleeps, and waking one costs more than the reader's wait.
    if (call->RunsWhereReceived() || (message.aloneOnSocket && call->RunsWhereReceivedAlone() && engine->Workers().Idle())) {
      Dispatch(entry, message.callID, *call);
      return;
    }
    mLane->Post([self = shared_from_this(), entry, callID = message.callID, call] { self->Dispatch(entry, callID, *call); });
  } catch (const std::exception& error) {
    TraceFailure(std::string("a malformed ") + message.op + " message: " + error.what());
    if (message.callID == 0) return;
    if (!counted) ++mCallsInFlight;
    SendReply(message.callID, CallReply::Failure(kConnectionStatus_BadInput, std::string("malformed message: ") + error.what()));
  } catch (...) {
    TraceFailure("a " + message.op + " message failed with an exception of an unknown kind");
    if (message.callID == 0) return;
    if (!counted) ++mCallsInFlight;
    SendReply(message.callID, CallReply::Failure(kConnectionStatus_Failed, "the message could not be handled"));
  }
}

void EngineConnection::Dispatch(const OperationEntry* entry, std::uint64_t callID, AcceptedCall& call) {
  // An engine thread, or the receiving one, enters here: every failure is answered,
  // nothing escapes.
  const std::string op(entry ? entry->name : std::string_view());
  if (IsClosed()) {
    // Nobody reads the answer: the work is not done, and nothing is lent for it.
    call.End(false);
    mCallsInFlight.fetch_sub(1, std::memory_order_relaxed);
    return;
  }
  const auto engine = mEngine.lock();
  if (!engine) {
    call.End(false);
    SendReply(callID, CallReply::Failure(kConnectionStatus_Failed, "the render server has stopped"));
    return;
  }
  CallReply reply;
  try {
    reply = call.Run(*this);
  } catch (const xlane::SharedMemoryError& error) {
    reply = CallReply::Failure(error.IsShortage() ? kConnectionStatus_OutOfResources : kConnectionStatus_Failed, error.what());
  } catch (const std::exception& error) {
    reply = CallReply::Failure(kConnectionStatus_BadInput, op + ": malformed request: " + error.what());
  } catch (...) {
    reply = CallReply::Failure(kConnectionStatus_Failed, op + ": failed with an exception of an unknown kind");
  }
  Finish(entry, callID, call, std::move(reply), *engine);
}

void EngineConnection::Finish(const OperationEntry* entry, std::uint64_t callID, AcceptedCall& call, CallReply reply, Engine& engine) {
  const auto fault = !entry || reply.faultPath.empty() ? std::nullopt
                                                       : engine.Store().ConsumeFault(reply.faultPath, entry->operation, call.RequestName());
  call.End(reply.status == kConnectionStatus_Success && (!fault || fault->action == Fault::Action::kLate));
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
    empty.empty = true;
    SendReply(callID, std::move(empty));
    return;
  }
  SendReply(callID, CallReply::Failure(fault->status, "injected fault from " + faultPath));
}

void EngineConnection::Undo(CallReply& reply) {
  if (reply.createdHandle != 0) ReleaseObject(reply.createdHandle);
  reply.createdHandle = 0;
  reply.loan = xlane::BlockLoan();
}

void EngineConnection::SendRetired(const std::vector<std::uint64_t>& retired) {
  for (const std::uint64_t id : retired) SendEvent(wire::NoticeMessage<wire::RetireBlock>({id}));
}

void EngineConnection::SendEvent(wire::Message message) {
  // Copied because the message is moved into Send, and the handler below still needs the name.
  const std::string op = message.op;
  try {
    Send(std::move(message));
  } catch (const std::exception& error) {
    // No call waits on an event: it is dropped, the connection goes on.
    TraceFailure("a " + op + " message was not sent: " + wire::MakeValidUTF8(error.what()));
  }
}

void EngineConnection::SendReply(std::uint64_t callID, CallReply reply) {
  // The call is answered from here on, whatever becomes of the reply.
  if (callID != 0) mCallsInFlight.fetch_sub(1, std::memory_order_relaxed);
  // A closed connection sends nothing: the reply's loan goes back to the pool undelivered.
  if (IsClosed()) return;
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
    Send(ReplyMessage(callID, {reply.status, error, reply.empty, warnings}, reply.body, reply.descriptors));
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
    Send(ReplyMessage(callID, {status, failure, false, {}}, nullptr, {}));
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
    // The sink must be fetched before Close clears it. If another thread closed the connection
    // first, there is no one left to tell.
    std::lock_guard lock(mMutex);
    toClient = mToClient;
  }
  // The client ends every call still waiting on this connection.
  if (toClient) toClient->Fail(reason);
  Close();
}

void EngineConnection::SendProgress(std::uint64_t session, const std::string& text, double fraction,
                                    const std::vector<std::string>& arguments) {
  SendEvent(wire::NoticeMessage<wire::Progress>({session, text, fraction, arguments}));
}

}  // namespace veyra::renderserver
