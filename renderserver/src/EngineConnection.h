#pragma once
// One client connection to the engine: reads the client's messages, dispatches each
// call through the operation table, and answers it. Messages are taken in arrival
// order, which fixes what each names (handles, and what each operation's entry fixes on
// arrival: audio block positions, the renders a cancel applies to); the work then runs
// on the engine's threads, or where it was received when the accepted call says it
// costs less than handing it over or when a socket's reader has nothing else to read
// and every worker sleeps, and every call gets exactly one reply. Thread-safe.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "AcceptedCall.h"
#include "CallContext.h"
#include "CallReply.h"
#include "EngineObjects.h"
#include "linkwire/BlockPool.h"
#include "linkwire/Message.h"
#include "linkwire/MessageSink.h"
#include "linkwire/Operation.h"
#include "linkwire/WorkLane.h"
#include "renderserver/RenderServer.h"

namespace veyra::renderserver {

class Engine;
struct OperationEntry;

class EngineConnection : public CallContext, public std::enable_shared_from_this<EngineConnection> {
 public:
  // The connection's blocks come from `blocks`, the pool of its socket, when given; else
  // from a pool of its own whose idle blocks count against `idleBlocks`, and whose retired
  // blocks it announces.
  // It lends within `limits` (over everything its pool lends: its socket's, or its own)
  // and keeps at most limits.callsInFlight calls in flight.
  // Its calls go to the engine's workers through `lane`, its client's.
  static std::shared_ptr<EngineConnection> Create(std::weak_ptr<Engine> engine, std::shared_ptr<wire::MessageSink> toClient,
                                                  std::shared_ptr<xlane::BlockPool> blocks,
                                                  std::shared_ptr<xlane::IdleBlockBudget> idleBlocks, const ConnectionLimits& limits,
                                                  std::shared_ptr<wire::WorkLane> lane);
  EngineConnection(std::weak_ptr<Engine> engine, std::shared_ptr<wire::MessageSink> toClient, const ConnectionLimits& limits);

  // A message from the client. Any thread; the transport calls it in send order.
  void Receive(wire::Message message);
  // Drops every object and stops sending: calls still queued are dropped unanswered,
  // and replies still to come are not sent (their blocks go back to the pool). Idempotent.
  void Close();

  // CallContext, for the handlers. Store: only while a call is dispatched (the call
  // holds the engine). Thread-safe.
  ProjectStore& Store() override;
  xlane::BlockLoan LendBlock(std::size_t bytes) override { return mPool->Lend(bytes, mBorrower, mLentLimits); }
  std::uint64_t AddObject(EngineObject object) override;
  void SendProgress(std::uint64_t session, const std::string& text, double fraction, const std::vector<std::string>& arguments) override;

 private:
  // Takes a message without an answer; answers whether it was one (a message with
  // call number 0 always is: one of another name is dropped).
  bool ReceiveNotice(const wire::Message& message);
  void ReceiveRelease(const nuvcore::serialization::Variant& body);
  void ReceiveReturnBlock(const nuvcore::serialization::Variant& body);
  void ReceiveReleaseIdleBlocks(const nuvcore::serialization::Variant& body);
  void ReceiveCancelVideoRender(const nuvcore::serialization::Variant& body);
  // Accepts a call of `entry` (null for an operation the engine does not answer) in
  // arrival order: the object it names, of the operation's kind, and what the entry
  // fixes; a call that cannot be accepted is one that answers why.
  std::shared_ptr<AcceptedCall> Accept(const OperationEntry* entry, const wire::Message& message);
  // The object a handle names; false when it names none.
  bool FindObject(std::uint64_t handle, EngineObject& object);
  void Dispatch(const OperationEntry* entry, std::uint64_t callID, AcceptedCall& call);
  void Finish(const OperationEntry* entry, std::uint64_t callID, AcceptedCall& call, CallReply reply, Engine& engine);
  // Answers the call: with the reply, or, when the reply cannot be encoded, with a
  // failure; when not even that can be sent, the connection fails. Never throws.
  void SendReply(std::uint64_t callID, CallReply reply);
  // Throws what the transport throws (wire::EncodeError for a message it cannot encode).
  void Send(wire::Message message);
  // A message no call waits on; one that cannot be sent is dropped with a trace line.
  void SendEvent(wire::Message message);
  // Tells the client the connection broke (it fails every waiting call) and closes it.
  void FailConnection(const std::string& reason);
  // Gives back what a reply that will not be sent holds: its new object; its loan
  // returns itself.
  void Undo(CallReply& reply);
  void ReleaseObject(std::uint64_t handle);
  void SendRetired(const std::vector<std::uint64_t>& retired);
  bool IsClosed();
  // Counts a call in flight; false (counted nothing) when the connection has as many as
  // it may.
  bool TakeCallInFlight();

  const std::weak_ptr<Engine> mEngine;
  const std::size_t mMaxCallsInFlight;
  const xlane::LentBlockLimits mLentLimits;
  // Calls received and not answered yet (a reply sent, or dropped for a closed connection).
  std::atomic<std::size_t> mCallsInFlight{0};
  std::shared_ptr<xlane::BlockPool> mPool;
  std::shared_ptr<wire::WorkLane> mLane;
  // What this connection has of the pool (which other channels of its socket may share).
  const std::shared_ptr<xlane::BlockPool::Borrower> mBorrower = std::make_shared<xlane::BlockPool::Borrower>();
  std::mutex mMutex;
  std::shared_ptr<wire::MessageSink> mToClient;
  // Lives until the client releases the handle, a failed call gives it back, or the
  // connection closes.
  std::map<std::uint64_t, EngineObject> mObjects;
  std::uint64_t mNextHandle = 1;
};

}  // namespace veyra::renderserver
