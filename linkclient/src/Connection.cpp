#include "Connection.h"

#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CallAccounting.h"
#include "CallbackThreads.h"
#include "ClientRegistry.h"
#include "FailureReasonScope.h"
#include "FaultRegistry.h"
#include "ProgressReceiver.h"
#include "linkwire/SharedMemoryError.h"
#include "linkwire/ValidUTF8.h"
#include "nuvcore/debug/Trace.h"
#include "nuvcore/serialization/Readers.h"

namespace veyra {
namespace {

namespace ns = nuvcore::serialization;

void TraceFailure(const std::string& text) {
  nuvcore::debug::TraceLine("VeyraLink", 0, text);
}

// Hands the server's messages to the connection while it lives.
class ClientSink : public wire::MessageSink {
 public:
  explicit ClientSink(std::weak_ptr<Connection> connection) : mConnection(std::move(connection)) {}
  void Deliver(wire::Message message) override {
    if (const auto connection = mConnection.lock()) connection->OnMessage(std::move(message));
  }
  void Fail(const std::string& reason) override {
    TraceFailure("the connection to the render server broke: " + reason);
    if (const auto connection = mConnection.lock()) connection->Close(kConnectionStatus_ServerLost, reason);
  }

 private:
  std::weak_ptr<Connection> mConnection;
};

}  // namespace

Connection::Connection() = default;

std::shared_ptr<Connection> Connection::Open() {
  auto connection = std::make_shared<Connection>();
  const std::weak_ptr<Connection> weak = connection;
  std::unique_ptr<Transport> transport;
  try {
    transport = OpenTransport(std::make_shared<ClientSink>(weak));
  } catch (const std::exception& error) {
    RecordConnectionFailure(error.what());
    throw;
  }
  // The transport may report its end (on its own thread) before it is stored here;
  // such a Close finds no transport, so it is closed now.
  bool closed = false;
  {
    std::lock_guard lock(connection->mMutex);
    connection->mTransport = std::move(transport);
    closed = connection->mClosedStatus != kConnectionStatus_Success;
  }
  if (closed) connection->mTransport->Close();
  RegisterConnection(connection);
  return connection;
}

Connection::~Connection() {
  std::map<std::uint64_t, Pending> pending;
  {
    std::lock_guard lock(mMutex);
    pending.swap(mPending);
    mClosedStatus = kConnectionStatus_ObjectDestroyed;
  }
  // Close may already have run, so the transport can be asked to close a second time. It is null
  // when Open could not get one.
  if (mTransport) mTransport->Close();
  // Post is static and each task owns its completion and answer, so the tasks can run after this
  // object is gone.
  for (auto& [id, call] : pending) Post(std::move(call.done), Answer::Failure(kConnectionStatus_ObjectDestroyed));
}

std::uint64_t Connection::NewOwnerToken() {
  std::lock_guard lock(mMutex);
  return mNextOwner++;
}

namespace {

// Runs a completion as a link-client thread runs it: counted done, with its failure's
// reason for CallFailureReason (left out when not even that can be copied).
void RunCompletion(Completion& done, Answer& answer) {
  struct Done {
    ~Done() { CountCallbackDone(); }
  } counted;
  std::optional<FailureReasonScope> reason;
  try {
    reason.emplace(answer);
  } catch (const std::bad_alloc&) {
    // The answer is what matters; its reason is a text nobody may be able to read now.
  }
  done(std::move(answer));
}

// A completion and its answer, in one place, so that handing them to a thread costs no
// allocation that could fail after they were taken.
struct Delivery {
  Completion done;
  Answer answer;
};

}  // namespace

void Connection::Post(Completion done, Answer answer, const std::shared_ptr<ProgressReceiver>& after) noexcept {
  // Every call gets its completion, also when memory runs short: when not even the
  // hand-off can be had, it runs on this thread.
  std::shared_ptr<Delivery> delivery;
  try {
    delivery = std::make_shared<Delivery>();
  } catch (const std::bad_alloc&) {
    RunCompletion(done, answer);
    return;
  }
  // Moved in only once the holder is there: a failed allocation took nothing.
  delivery->done = std::move(done);
  delivery->answer = std::move(answer);
  // A shared pointer alone fits a std::function without an allocation.
  std::function<void()> task = [delivery] { RunCompletion(delivery->done, delivery->answer); };
  // From here the task alone holds the completion and what it captured, which so go
  // when the task ends, on the thread that ran it: not on this thread after the task
  // has run and the pool looks idle.
  delivery.reset();
  if (!after) {
    CallbackThreads().Post(std::move(task));
    return;
  }
  try {
    after->RunAfterReports(std::move(task));
  } catch (const std::bad_alloc&) {
    // Not taken: it runs here.
    task();
  }
}

std::uint64_t Connection::CallEncoded(std::optional<Operation> counted, std::uint64_t owner, std::string_view name, ns::Variant body,
                                      Completion done, std::string_view requestName, bool lendsBlock) {
  FaultDecision decision;
  if (counted) {
    CountCall(*counted, requestName);
    decision = DecideFault(*counted, requestName);
  } else {
    CountCallInFlight();
  }
  if (decision.applies && decision.fault.action == Fault::Action::kStatus) {
    Post(std::move(done), Answer::Failure(decision.fault.status));
    return 0;
  }
  if (decision.applies && decision.fault.action == Fault::Action::kEmpty) {
    Post(std::move(done), Answer::Empty());
    return 0;
  }
  std::uint64_t callID = 0;
  {
    std::unique_lock lock(mMutex);
    if (mClosedStatus != kConnectionStatus_Success) {
      Answer answer = Answer::Failure(mClosedStatus);
      answer.message = mClosedReason;
      lock.unlock();
      Post(std::move(done), std::move(answer));
      return 0;
    }
    callID = mNextCall++;
    Pending& call = mPending[callID];
    call.owner = owner;
    call.done = std::move(done);
    call.lendsBlock = lendsBlock;
    call.late = decision.applies;
    call.delayMilliseconds = decision.fault.delayMilliseconds;
  }
  try {
    mTransport->Send(wire::Message{callID, std::string(name), std::move(body), {}});
  } catch (const wire::EncodeError& error) {
    // The arguments themselves cannot be carried (a text that is not UTF-8); the
    // connection is fine.
    const std::string reason = wire::MakeValidUTF8(error.what());
    TraceFailure(reason);
    Answer answer = Answer::Failure(kConnectionStatus_BadInput);
    answer.message = nuvcore::utility::ToUTF16(reason);
    Complete(callID, std::move(answer));
  } catch (const std::bad_alloc&) {
    // No memory for the message: this call fails, the link is fine.
    Complete(callID, Answer::Failure(kConnectionStatus_TransportFailed));
  } catch (const std::exception& error) {
    // The link itself broke (its socket, or the engine went): every call on it would
    // fail the same way, so the connection ends now rather than when its reader sees it.
    const std::string reason = std::string("sending ") + std::string(name) + " failed: " + error.what();
    TraceUnlessClosed(reason);
    Close(kConnectionStatus_ServerLost, reason);
  }
  return callID;
}

void Connection::TraceUnlessClosed(const std::string& reason) const {
  // A send that fails because another thread closed the connection meanwhile (its reader
  // saw the server go) is no news: the break was traced when it came, and a later line
  // would stand as the link's reason in place of what came after the break (the clip
  // that could not be opened again).
  {
    std::lock_guard lock(mMutex);
    if (mClosedStatus != kConnectionStatus_Success) return;
  }
  TraceFailure(reason);
}

void Connection::SendEncoded(std::string_view name, ns::Variant body) {
  {
    std::lock_guard lock(mMutex);
    if (mClosedStatus != kConnectionStatus_Success) return;
  }
  try {
    mTransport->Send(wire::Message{0, std::string(name), std::move(body), {}});
  } catch (const std::exception& error) {
    TraceUnlessClosed(std::string("sending ") + std::string(name) + " failed: " + error.what());
  }
}

bool Connection::Complete(std::uint64_t callID, Answer answer) {
  Pending call;
  {
    std::lock_guard lock(mMutex);
    const auto it = mPending.find(callID);
    if (it == mPending.end()) return false;
    call = std::move(it->second);
    mPending.erase(it);
  }
  // The parked reply may name a server object, but the caller is about to get a different answer,
  // so the object is given back here; otherwise nobody would release it.
  if (call.parked) Discard(call.parkedAnswer);
  Post(std::move(call.done), std::move(answer));
  return true;
}

void Connection::FailOwner(std::uint64_t owner, ConnectionStatus status) {
  std::vector<Pending> calls;
  {
    std::lock_guard lock(mMutex);
    // Entries are moved out under the lock and finished after it, because Discard sends through
    // SendOneWay, which takes mMutex again.
    for (auto it = mPending.begin(); it != mPending.end();) {
      if (it->second.owner != owner) {
        ++it;
        continue;
      }
      calls.push_back(std::move(it->second));
      it = mPending.erase(it);
    }
  }
  for (auto& call : calls) {
    if (call.parked) Discard(call.parkedAnswer);
    Post(std::move(call.done), Answer::Failure(status));
  }
}

bool Connection::IsClosed() const {
  std::lock_guard lock(mMutex);
  return mClosedStatus != kConnectionStatus_Success;
}

bool Connection::IsServerLost() const {
  std::lock_guard lock(mMutex);
  return mClosedStatus == kConnectionStatus_ServerLost;
}

void Connection::Close(ConnectionStatus status, const std::string& reason) {
  std::map<std::uint64_t, Pending> pending;
  Transport* transport = nullptr;
  const nuvcore::utility::UTF16String text = nuvcore::utility::ToUTF16(reason);
  {
    std::lock_guard lock(mMutex);
    if (mClosedStatus != kConnectionStatus_Success) return;
    mClosedStatus = status;
    mClosedReason = text;
    pending.swap(mPending);
    mProgress.clear();
    mOrderedAnswers.clear();
    transport = mTransport.get();
  }
  if (transport) transport->Close();
  for (auto& [id, call] : pending) {
    Answer answer = Answer::Failure(status);
    answer.message = text;
    Post(std::move(call.done), std::move(answer));
  }
}

bool Connection::ReleaseParked(std::uint64_t callID) {
  Pending call;
  {
    std::lock_guard lock(mMutex);
    const auto it = mPending.find(callID);
    // A call that was cancelled or failed while its answer was held has left mPending, so its
    // timer or a later ReleaseHeld ends here with false.
    if (it == mPending.end() || !it->second.parked) return false;
    call = std::move(it->second);
    mPending.erase(it);
  }
  Post(std::move(call.done), std::move(call.parkedAnswer));
  return true;
}

void Connection::SetProgressReceiver(std::uint64_t session, std::uint64_t owner,
                                     std::weak_ptr<ProgressReceiver> receiver) {
  std::lock_guard lock(mMutex);
  // The receiver is filed under two keys: the session handle finds it for progress messages, the
  // owner token for replies. Both entries are weak; once the receiver is gone, reports are dropped
  // and replies go straight to the pool.
  mProgress[session] = receiver;
  mOrderedAnswers[owner] = std::move(receiver);
}

void Connection::RemoveProgressReceiver(std::uint64_t session, std::uint64_t owner) {
  std::lock_guard lock(mMutex);
  mProgress.erase(session);
  mOrderedAnswers.erase(owner);
}

Answer Connection::AnswerFrom(const wire::Message& message, bool mapBlock) {
  Answer answer;
  try {
    const wire::ReplyStatus reply = wire::ReplyStatus::FromVariant(message.body);
    answer.status = reply.status;
    answer.message = nuvcore::utility::ToUTF16(reply.message);
    answer.body = message.body;
    answer.empty = reply.empty;
    if (const auto block = wire::BlockInReply(message.body)) {
      if (mapBlock) {
        answer.block = mTransport->Blocks().Take(*block, message.descriptors, message.lostDescriptorsError);
      } else {
        // Nobody waits for this block: mapping it would only spend this process's
        // address space and mappings at the server's word.
        mTransport->Blocks().Refuse(*block);
      }
    }
  } catch (const xlane::SharedMemoryError& error) {
    // This side could not map the block (its descriptor or mapping limit): the call
    // fails, the connection goes on, and the block went back to be made anew.
    TraceFailure(std::string("a block from the render server could not be mapped: ") + error.what());
    const ns::Variant body = answer.body;
    answer = Answer::Failure(error.IsShortage() ? kConnectionStatus_OutOfResources : kConnectionStatus_Failed);
    answer.message = nuvcore::utility::ToUTF16(error.what());
    answer.body = body;
  } catch (const std::exception& error) {
    TraceFailure(std::string("a malformed reply from the render server: ") + error.what());
    const ns::Variant body = answer.body;
    answer = Answer::Failure(kConnectionStatus_TransportFailed);
    answer.body = body;
  }
  return answer;
}

void Connection::Discard(const Answer& answer) {
  if (answer.status != kConnectionStatus_Success || !answer.body) return;
  try {
    Send<wire::Release>({wire::CreatedReply::FromVariant(answer.body).handle});
  } catch (const std::exception&) {
    // A reply that names no readable handle holds nothing on the server.
  }
}

void Connection::Park(std::uint64_t callID) {
  // Called with the answer stored; schedules or records its release.
  std::int32_t delay = -1;
  {
    std::lock_guard lock(mMutex);
    const auto it = mPending.find(callID);
    if (it == mPending.end()) return;
    delay = it->second.delayMilliseconds;
  }
  const std::weak_ptr<Connection> weak = weak_from_this();
  if (delay >= 0) {
    CallbackThreads().PostAfter(std::chrono::milliseconds(delay), [weak, callID] {
      if (const auto self = weak.lock()) self->ReleaseParked(callID);
    });
  } else {
    HoldAnswer(weak, callID);
  }
}

void Connection::OnMessage(wire::Message message) {
  if (message.op == wire::kReplyName) {
    bool mapBlock = false;
    {
      std::lock_guard lock(mMutex);
      const auto it = mPending.find(message.callID);
      mapBlock = it != mPending.end() && !it->second.parked && it->second.lendsBlock;
    }
    Answer answer = AnswerFrom(message, mapBlock);
    enum class Next { kDiscard, kPark, kPost } next = Next::kDiscard;
    Pending call;
    std::shared_ptr<ProgressReceiver> after;
    {
      std::lock_guard lock(mMutex);
      const auto it = mPending.find(message.callID);
      if (it == mPending.end() || it->second.parked) {
        next = Next::kDiscard;  // the call already ended: its owner went, or it was cancelled
      } else if (it->second.late) {
        next = Next::kPark;
        it->second.parked = true;
        it->second.parkedAnswer = std::move(answer);
      } else {
        next = Next::kPost;
        call = std::move(it->second);
        mPending.erase(it);
        if (const auto ordered = mOrderedAnswers.find(call.owner); ordered != mOrderedAnswers.end())
          after = ordered->second.lock();
      }
    }
    if (next == Next::kPost) Post(std::move(call.done), std::move(answer), after);
    if (next == Next::kPark) Park(message.callID);
    if (next == Next::kDiscard) Discard(answer);
    return;
  }
  try {
    if (message.op == wire::Progress::kName) {
      wire::ProgressNotice progress = wire::ProgressNotice::FromVariant(message.body);
      std::shared_ptr<ProgressReceiver> receiver;
      {
        std::lock_guard lock(mMutex);
        const auto it = mProgress.find(progress.handle);
        if (it != mProgress.end()) receiver = it->second.lock();
      }
      if (!receiver) return;
      std::vector<nuvcore::utility::UTF16String> arguments;
      for (const auto& argument : progress.args) arguments.push_back(nuvcore::utility::ToUTF16(argument));
      receiver->Report(std::move(progress.text), progress.fraction, std::move(arguments));
    } else if (message.op == wire::RetireBlock::kName) {
      mTransport->Blocks().Retire(wire::RetireBlockNotice::FromVariant(message.body).block);
    }
  } catch (const std::exception& error) {
    TraceFailure(std::string("a malformed ") + message.op + " message from the render server: " + error.what());
  }
}

}  // namespace veyra
