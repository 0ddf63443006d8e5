#pragma once
// The client side of one connection to a render server: numbers calls, keeps them
// until their answer, and guarantees each exactly one completion on a link-client
// thread, whether the answer comes, the owner object goes, the connection closes or
// a fault decides. Thread-safe; completions run after every lock is released.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "Answer.h"
#include "BlockMap.h"
#include "Transport.h"
#include "linkwire/Message.h"
#include "linkwire/Operations.h"
#include "linkwire/Operation.h"

namespace veyra {

class ProgressReceiver;

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  // Opens a transport and registers the connection for LinkClient::Shutdown. Throws
  // std::runtime_error with the reason when no transport can be had.
  static std::shared_ptr<Connection> Open();
  Connection();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // A token that names the calls of one client object.
  std::uint64_t NewOwnerToken();

  // Counts the call under `counted` (the client operation that makes it), applies
  // fault injection, and sends it unless a fault answers it. `done` runs exactly once on
  // a link-client thread. Answers the call's number, or 0 when it was answered without
  // the server. Any thread.
  template <class Op>
  std::uint64_t Call(std::uint64_t owner, const typename Op::Request& request, Completion done, Operation counted = Op::kOperation) {
    std::string requestName;
    if constexpr (requires { request.RequestName(); }) requestName = request.RequestName();
    return CallEncoded(counted, owner, Op::kName, request.ToVariant(), std::move(done), requestName, wire::kLendsBlock<Op>);
  }
  // A call the link client makes ahead of its caller (the next blocks of a sound
  // stream): sent as Call sends it, counted in flight, but not as a call of its
  // operation, and no fault applies to it; the caller's own call is counted and faulted
  // when it is made. Any thread.
  template <class Op>
  std::uint64_t CallAhead(std::uint64_t owner, const typename Op::Request& request, Completion done) {
    return CallEncoded(std::nullopt, owner, Op::kName, request.ToVariant(), std::move(done), {}, wire::kLendsBlock<Op>);
  }
  // Sends a message that has no answer; nothing happens when the connection is closed.
  template <class Notice>
  void Send(const typename Notice::Body& body) {
    SendEncoded(Notice::kName, body.ToVariant());
  }

  // Ends a call now with `answer` if it still waits; answers whether it did.
  bool Complete(std::uint64_t callID, Answer answer);
  // Ends every waiting call of an owner with `status`.
  void FailOwner(std::uint64_t owner, ConnectionStatus status);
  // Ends every waiting call with `status`, closes the transport; later calls answer
  // `status` at once. `reason`, when given, is every such answer's failure text.
  void Close(ConnectionStatus status, const std::string& reason = {});
  // True once Close has run: every later call answers at once. Any thread.
  bool IsClosed() const;
  // True once the connection was closed because the server went (its link broke):
  // kConnectionStatus_ServerLost. Any thread.
  bool IsServerLost() const;
  // Whether sound streams ask for their next blocks ahead (Transport::AsksAhead). Any thread.
  bool AsksAhead() const { return mTransport && mTransport->AsksAhead(); }
  // Gives back what a successful answer holds on the server (its object handle), for
  // an answer nobody will use. Any thread.
  void Discard(const Answer& answer);
  // Delivers an answer that a kLate fault holds; answers whether there was one.
  bool ReleaseParked(std::uint64_t callID);

  // Routes the progress reports of a server session to `receiver`; the answers to the
  // calls of `owner` wait behind the reports that came before them.
  void SetProgressReceiver(std::uint64_t session, std::uint64_t owner, std::weak_ptr<ProgressReceiver> receiver);
  void RemoveProgressReceiver(std::uint64_t session, std::uint64_t owner);

  // A message from the server. Called by the transport, on the server's threads.
  void OnMessage(wire::Message message);


 private:
  struct Pending {
    std::uint64_t owner = 0;
    Completion done;
    // Whether its reply may lend a block: a block is mapped for such a call only.
    bool lendsBlock = false;
    bool late = false;
    std::int32_t delayMilliseconds = -1;
    bool parked = false;
    Answer parkedAnswer;
  };

  std::uint64_t CallEncoded(std::optional<Operation> counted, std::uint64_t owner, std::string_view name, nuvcore::serialization::Variant body,
                            Completion done, std::string_view requestName, bool lendsBlock);
  void SendEncoded(std::string_view name, nuvcore::serialization::Variant body);
  // Traces a failed send's reason unless the connection was closed already.
  void TraceUnlessClosed(const std::string& reason) const;
  // Runs `done` on a link-client thread; behind `after`'s earlier reports when given.
  // Never throws: when the hand-off cannot be had (no memory), `done` runs here.
  static void Post(Completion done, Answer answer, const std::shared_ptr<ProgressReceiver>& after = nullptr) noexcept;
  // The answer a reply brings; its block mapped when `mapBlock`, else given back to the
  // server unmapped (a reply to a call never made, or to one that lends no block).
  Answer AnswerFrom(const wire::Message& message, bool mapBlock);
  void Park(std::uint64_t callID);

  mutable std::mutex mMutex;
  std::map<std::uint64_t, Pending> mPending;
  std::map<std::uint64_t, std::weak_ptr<ProgressReceiver>> mProgress;        // by session handle
  std::map<std::uint64_t, std::weak_ptr<ProgressReceiver>> mOrderedAnswers;  // by owner token
  std::uint64_t mNextCall = 1;
  std::uint64_t mNextOwner = 1;
  ConnectionStatus mClosedStatus = kConnectionStatus_Success;
  nuvcore::utility::UTF16String mClosedReason;
  std::unique_ptr<Transport> mTransport;
};

}  // namespace veyra
