#pragma once
// One Unix stream connection to a veyra-render-server process, shared by every client
// object of this process that talks to that server: each object's connection is a
// channel of the socket (wire/Framing.h), so one reader serves them all. The link
// greets the server once (LinkHello, which checks the protocol version), hands each
// frame to its channel's sink, and when the server closes the socket or dies, fails
// every open channel at once; nothing waits for a time limit to see it. The link ends
// when its last channel closes. Thread-safe.
//
// Blocks are the socket's: every channel's replies name blocks of one pool of the
// server, mapped here once in one map. A block the host lets go goes back with the next
// message the link sends, in the same write (the server's reader wakes once for both);
// when none follows within kReturnsWait, on its own. The release of idle blocks when the
// host lets go of its cached frames goes with the returns before it.
//
// Two threads take turns at reading. The one reading, when a frame leaves an answer's
// completion to run and the other thread stands by, runs the completion itself and
// reads on: the answer reaches its caller without waking a callback thread or the other
// reader, so a frame costs the link one sleep on this side. A completion that has not
// returned within kTakeOverAfter may block (on a host's lock, on another answer): the
// thread standing by then takes the reading over, so the socket is read whatever a
// completion waits for. When no thread stands by, the completion goes to a callback
// thread as usual.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BlockMap.h"
#include "CallbackThreads.h"
#include "Transport.h"
#include "linkwire/FramedSocket.h"
#include "linkwire/MessageBodies.h"
#include "xlane/IdleBlockRelease.h"

namespace veyra {

class SocketLink : public std::enable_shared_from_this<SocketLink> {
 public:
  // How long a block let go waits for a message to go with before it goes alone.
  static constexpr std::chrono::milliseconds kReturnsWait{50};
  // How long the reading thread may run a completion before the other reads instead.
  static constexpr std::chrono::microseconds kTakeOverAfter{1000};
  // Completions that start within this of the one before leave the take-over timer
  // armed when they return: arming and disarming it cost two system calls a completion
  // (about 2 us here), while a timer left armed wakes the thread standing by at most
  // once per kTakeOverAfter, less than a tenth of a wake-up a completion at this pace.
  static constexpr std::chrono::microseconds kKeepTimerWithin{100};

  // Connects to the server at `path`, checks that it runs as this user, greets it and
  // starts the reader. Throws std::runtime_error with the reason (path, errno text,
  // the server's refusal).
  static std::shared_ptr<SocketLink> Connect(const std::string& path);
  explicit SocketLink(wire::UniqueFd socket, std::string path);
  // Ends the socket and joins the readers (not the one that lets go last, if a reader does).
  ~SocketLink();
  SocketLink(const SocketLink&) = delete;
  SocketLink& operator=(const SocketLink&) = delete;

  // A new channel whose messages from the server go to `sink`; null when the link has
  // ended (a new link is then needed). Throws std::runtime_error when the channel
  // cannot be opened on a socket that broke meanwhile.
  std::unique_ptr<Transport> OpenChannel(std::shared_ptr<wire::MessageSink> sink);
  // Throws std::runtime_error when the channel or the socket is closed, wire::EncodeError
  // for a message that cannot be carried.
  void Send(std::uint64_t channel, const wire::Message& message);
  // Closes a channel (later messages on it are dropped); the last one ends the link.
  void CloseChannel(std::uint64_t channel);
  // Fails a channel's connection with `reason` (its waiting calls end) and closes it.
  void FailChannel(std::uint64_t channel, const std::string& reason);
  // Ends the socket; the reader fails every channel still open. Idempotent.
  void Shutdown();
  // Waits for the readers to end; not for the one it is called on.
  void Join();
  // Whether the link takes no new channels (its reader ends or has ended).
  bool Ending() const;
  // Whether the link ended because the server closed it or died, not by this side.
  bool LostByPeer() const;
  const std::string& Path() const { return mPath; }
  // The blocks of every channel's replies.
  BlockMap& Blocks() { return mBlocks; }

 private:
  // Sends the hello and reads the answer, which must be whole by `by` (`limit` after
  // the connecting began); throws std::runtime_error with the reason.
  void Greet(std::chrono::steady_clock::time_point by, std::chrono::milliseconds limit);
  // Sends the hello and reads the answer; a refusal that came before the hello could
  // be sent is the answer too.
  std::optional<wire::FramedSocket::Received> ExchangeHellos(std::chrono::steady_clock::time_point by);
  void Start();
  // A reader thread's entry point: stands by, reads when its turn comes, and runs the
  // completions it is left.
  void Serve();
  // Waits for the turn at reading: free, or taken over from a thread whose completion
  // has run longer than kTakeOverAfter. False once the reading is over.
  bool AwaitTurn();
  // The take-over timer fired (mTurnMutex held): whether the completion running now has
  // run kTakeOverAfter; when it has not, the timer is armed again for the rest.
  bool CompletionRanLongLocked();
  // Arms the take-over timer `after` from now, or disarms it (zero); mTurnMutex held.
  void SetTakeOverTimerLocked(std::chrono::nanoseconds after);
  // Runs a completion on the reading thread, the other standing by to take over;
  // answers whether this thread still has the turn afterwards.
  bool RunCompletion(std::function<void()> completion);
  // Wakes the thread standing by to look at the turn again.
  void WakeStandingBy();
  // Reads until a frame leaves a completion in `here` while the other thread stands by
  // (true), or until the socket ends (false, every channel failed).
  bool Read(std::optional<wire::WorkerPool::HereSlot>& here);
  // The end of the socket: fails every channel still open.
  void EndReading(const std::string& reason);
  // Hands one frame to its channel; false when it breaks the protocol.
  bool Route(wire::FramedSocket::Received received, std::string& reason);
  // A block let go by the host: it waits for the next message, or kReturnsWait.
  void ReturnBlock(std::uint64_t id, bool mapped) noexcept;
  // The frames of the returns that wait, taken.
  std::vector<wire::FramedSocket::Outgoing> TakeReturns();
  // Sends the returns that wait, and `then` after them when given, as one write.
  void SendWithReturns(std::optional<wire::FramedSocket::Outgoing> then) noexcept;
  // Sends frames as one write; from the reading thread, on a link-client thread instead,
  // where a failure fails `channel` (none for 0: the socket's own messages, `op`).
  void SendFrames(std::vector<wire::FramedSocket::Outgoing> frames, std::uint64_t channel, const std::string& op);

  wire::FramedSocket mSocket;
  const std::string mPath;
  BlockMap mBlocks;
  // Blocks let go that wait for the next message, and whether a send of them alone is
  // due (after kReturnsWait).
  std::mutex mReturnsMutex;
  std::vector<wire::ReturnBlockNotice> mReturns;
  bool mReturnsDue = false;
  xlane::IdleBlockRelease::Subscription mIdleRelease;
  // Held while a channel is numbered and its opening sent.
  std::mutex mOpenMutex;
  mutable std::mutex mMutex;
  std::map<std::uint64_t, std::shared_ptr<wire::MessageSink>> mSinks;
  std::uint64_t mLastChannel = 0;
  // Set once the link takes no new channels: its last channel closed, it was shut
  // down, or the reader ended.
  bool mEnding = false;
  bool mLostByPeer = false;
  std::mutex mJoinMutex;
  std::thread mReaders[2];
  // The turn at reading: whether a thread has it (reading, or running a completion it
  // read: `mInCompletion`), how many stand by, whether the one standing by took the turn
  // from a completion that ran too long (`mTakenOver`, seen by that completion's thread
  // when it returns), and whether the reading is over (the socket ended). A thread
  // standing by waits on `mWake` (written when the turn is free or over) and on
  // `mTakeOverTimer`, armed while a completion runs (and, while completions come within
  // kKeepTimerWithin of each other, left armed between them: when it fires early the
  // thread standing by arms it for the rest of the running completion's time, or
  // leaves it off when none runs). `mCompletionStart`: when the running (or last)
  // completion began.
  std::mutex mTurnMutex;
  bool mReading = false;
  bool mInCompletion = false;
  bool mTakenOver = false;
  int mStandingBy = 0;
  bool mReadingOver = false;
  bool mTimerArmed = false;
  std::chrono::steady_clock::time_point mCompletionStart;
  wire::UniqueFd mWake;
  wire::UniqueFd mTakeOverTimer;
};

}  // namespace veyra
