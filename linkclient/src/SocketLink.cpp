#include "SocketLink.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "CallbackThreads.h"
#include "LinkServers.h"
#include "SocketTransport.h"
#include "linkwire/ConnectionStatus.h"
#include "linkwire/Operations.h"
#include "linkwire/TimeLimits.h"
#include "nuvcore/debug/Trace.h"

namespace veyra {
namespace {

// A failure the server answered, and the warnings of its reply, traced on this side as
// the in-process engine traces them, so that the host sees the server's reasons
// whichever transport carries them.
void TraceServerFailure(const wire::Message& message) {
  if (message.op != wire::kReplyName) return;
  try {
    if (!nuvcore::debug::TraceEnabled("VeyraRenderServer", 0, true)) return;
    const wire::ReplyStatus reply = wire::ReplyStatus::FromVariant(message.body);
    for (const std::string& warning : reply.warnings)
      nuvcore::debug::TraceLine("VeyraRenderServer", 0, std::string(wire::kWarningPrefix) + warning);
    if (reply.status == kConnectionStatus_Success) return;
    nuvcore::debug::TraceLine("VeyraRenderServer", 0, reply.message);
  } catch (const std::exception&) {
    // A malformed reply is the connection's to refuse.
  }
}

void TraceLinkLine(const std::string& text) {
  nuvcore::debug::TraceLine("VeyraLink", 0, text);
}

// The link whose socket this thread reads now, if any.
thread_local const SocketLink* tReading = nullptr;

}  // namespace

std::shared_ptr<SocketLink> SocketLink::Connect(const std::string& path) {
  // A peer that does not greet in time is not a render server; the limit covers the
  // connecting and the whole hello answer.
  const wire::TimeLimits limits = wire::LinkTimeLimits();
  const auto by = std::chrono::steady_clock::now() + limits.clientHello;
  wire::UniqueFd socket = wire::ConnectUnixSocket(path, limits.clientHello);
  const auto uid = wire::PeerUid(socket.Get());
  if (!uid || *uid != ::geteuid())
    throw std::runtime_error("the render server at " + path + " runs as " + (uid ? "user " + std::to_string(*uid) : "an unknown user") +
                             ", not as this user (" + std::to_string(::geteuid()) + ")");
  auto link = std::make_shared<SocketLink>(std::move(socket), path);
  link->Greet(by, limits.clientHello);
  const std::weak_ptr<SocketLink> weak = link;
  link->mBlocks.SetReturnBlock([weak](std::uint64_t id, bool mapped) {
    if (const auto self = weak.lock()) self->ReturnBlock(id, mapped);
  });
  link->mIdleRelease = xlane::IdleBlockRelease::Subscribe([weak] {
    const auto self = weak.lock();
    if (!self) return;
    try {
      self->SendWithReturns(self->mSocket.Encode(wire::NoticeMessage<wire::ReleaseIdleBlocks>({}), 0));
    } catch (const std::exception& error) {
      TraceLinkLine(std::string("the release of idle blocks could not be sent: ") + error.what());
    }
  });
  link->Start();
  return link;
}

SocketLink::SocketLink(wire::UniqueFd socket, std::string path)
    : mSocket(std::move(socket), wire::SocketLimits::ForClient()),
      mPath(std::move(path)),
      mWake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      mTakeOverTimer(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK)) {
  if (!mWake.IsValid() || !mTakeOverTimer.IsValid())
    throw std::runtime_error("the link to the render server at " + mPath + " cannot make its readers' wake-up: " + std::strerror(errno));
}

SocketLink::~SocketLink() {
  Shutdown();
  std::lock_guard lock(mJoinMutex);
  for (std::thread& reader : mReaders) {
    if (!reader.joinable()) continue;
    // A reader that let go of the last share (from a completion it ran) ends on its own
    // without touching the link again.
    if (reader.get_id() == std::this_thread::get_id()) {
      reader.detach();
    } else {
      reader.join();
    }
  }
}

std::optional<wire::FramedSocket::Received> SocketLink::ExchangeHellos(std::chrono::steady_clock::time_point by) {
  try {
    mSocket.Send(wire::Message{0, std::string(wire::LinkHello::kName), wire::LinkHelloRequest{wire::kProtocolVersion}.ToVariant(), {}});
  } catch (const wire::FramedSocketError&) {
    // A server that cannot take the connection (no thread for it, its open-file limit)
    // answers and closes at once, perhaps before the hello went out: its answer says
    // why, the failed send does not.
    std::optional<wire::FramedSocket::Received> refusal;
    try {
      refusal = mSocket.Receive(by);
    } catch (const std::exception&) {
    }
    if (refusal) return refusal;
    throw;
  }
  return mSocket.Receive(by);
}

void SocketLink::Greet(std::chrono::steady_clock::time_point by, std::chrono::milliseconds limit) {
  std::optional<wire::FramedSocket::Received> answer;
  try {
    answer = ExchangeHellos(by);
  } catch (const wire::FramedSocketTimeout&) {
    throw std::runtime_error("the render server at " + mPath + " did not answer the link hello within " + std::to_string(limit.count()) +
                             " ms");
  }
  if (!answer) throw std::runtime_error("the render server at " + mPath + " closed the connection at the link hello");
  if (answer->message.op != wire::LinkHello::kName)
    throw std::runtime_error("the render server at " + mPath + " answered the hello with " + answer->message.op);
  const wire::LinkHelloAnswer hello = wire::LinkHelloAnswer::FromVariant(answer->message.body);
  if (hello.status != kConnectionStatus_Success)
    throw std::runtime_error("the render server at " + mPath + " refused the connection: " + hello.message);
  // A server of another protocol version would read this side's calls otherwise.
  if (hello.version != wire::kProtocolVersion)
    throw std::runtime_error("the render server at " + mPath + " speaks link protocol version " + std::to_string(hello.version) +
                             ", this client " + std::to_string(wire::kProtocolVersion));
}

void SocketLink::Start() {
  std::lock_guard lock(mJoinMutex);
  // One reader is enough to read the socket; the second only spares the first the
  // answers' completions. Without a first there is no link.
  try {
    mReaders[0] = std::thread([this] { Serve(); });
  } catch (const std::system_error& error) {
    throw std::runtime_error("the link to the render server at " + mPath + " cannot start its reader thread: " + error.what());
  }
  try {
    mReaders[1] = std::thread([this] { Serve(); });
  } catch (const std::system_error& error) {
    TraceLinkLine("the link to the render server at " + mPath + " reads on one thread, since a second cannot be started: " + error.what());
  }
}

std::unique_ptr<Transport> SocketLink::OpenChannel(std::shared_ptr<wire::MessageSink> sink) {
  // Channels are opened on the socket in the order of their numbers, as the server requires.
  std::lock_guard opening(mOpenMutex);
  std::uint64_t channel = 0;
  {
    std::lock_guard lock(mMutex);
    if (mEnding) return nullptr;
    channel = ++mLastChannel;
    mSinks.emplace(channel, std::move(sink));
  }
  try {
    mSocket.Send(wire::NoticeMessage<wire::OpenChannel>({}), channel);
  } catch (const std::exception& error) {
    CloseChannel(channel);
    throw std::runtime_error(std::string("opening a channel to the render server at ") + mPath + " failed: " + error.what());
  }
  return std::make_unique<SocketTransport>(shared_from_this(), channel);
}

void SocketLink::Send(std::uint64_t channel, const wire::Message& message) {
  // Encoded first: a message that cannot be carried leaves the returns waiting, as
  // does a shortage of memory for theirs.
  wire::FramedSocket::Outgoing frame = mSocket.Encode(message, channel);
  std::vector<wire::FramedSocket::Outgoing> frames;
  try {
    frames = TakeReturns();
  } catch (const std::bad_alloc&) {
    frames.clear();
  }
  frames.push_back(std::move(frame));
  if (tReading == this) {
    SendFrames(std::move(frames), channel, message.op);
    return;
  }
  try {
    mSocket.Send(frames);
  } catch (const wire::FramedSocketError& error) {
    throw std::runtime_error(error.what());
  }
}

void SocketLink::FailChannel(std::uint64_t channel, const std::string& reason) {
  TraceLinkLine(reason);
  std::shared_ptr<wire::MessageSink> sink;
  {
    std::lock_guard lock(mMutex);
    const auto it = mSinks.find(channel);
    if (it == mSinks.end()) return;
    sink = it->second;
  }
  sink->Fail(reason);
  CloseChannel(channel);
}

void SocketLink::SendFrames(std::vector<wire::FramedSocket::Outgoing> frames, std::uint64_t channel, const std::string& op) {
  if (frames.empty()) return;
  const auto send = [channel, op](SocketLink& link, const std::vector<wire::FramedSocket::Outgoing>& toSend) {
    try {
      link.mSocket.Send(toSend);
    } catch (const std::exception& error) {
      const std::string reason = "sending " + (op.empty() ? std::string("blocks back") : op) + " failed: " + error.what();
      if (channel == 0) {
        TraceLinkLine(reason);
        return;
      }
      // A call sent this way would wait for an answer that cannot come: its channel
      // fails, and every call waiting on it with it.
      link.FailChannel(channel, reason);
    }
  };
  const auto self = tReading == this ? weak_from_this().lock() : nullptr;
  if (!self) {
    send(*this, frames);
    return;
  }
  // What the reading thread sends (a release or a block given back for an answer
  // nobody uses) goes from a link-client thread: the reading never waits on the
  // socket, so a server that waits for its own sends to drain is always drained.
  auto shared = std::make_shared<std::vector<wire::FramedSocket::Outgoing>>(std::move(frames));
  CallbackThreads().Post([self, shared, send] { send(*self, *shared); });
}

void SocketLink::ReturnBlock(std::uint64_t id, bool mapped) noexcept {
  // Called where a block's last holder lets go of it (a destructor): nothing escapes.
  try {
    {
      std::lock_guard lock(mReturnsMutex);
      mReturns.push_back({id, !mapped});
      if (mReturnsDue) return;
      mReturnsDue = true;
    }
    // One send of them alone is due at most every kReturnsWait, whatever the frames:
    // the next message usually takes them first, and the send finds none.
    CallbackThreads().PostAfter(kReturnsWait, [weak = weak_from_this()] {
      if (const auto self = weak.lock()) self->SendWithReturns(std::nullopt);
    });
  } catch (const std::exception& error) {
    // No memory for the list or the timer: the returns go now, and the next return
    // tries the timer again.
    {
      std::lock_guard lock(mReturnsMutex);
      mReturnsDue = false;
    }
    TraceLinkLine(std::string("a block let go waits for no later message: ") + error.what());
    SendWithReturns(std::nullopt);
  }
}

std::vector<wire::FramedSocket::Outgoing> SocketLink::TakeReturns() {
  // Encoded under the lock, so that a return is taken once, and only when its frame
  // could be made (a failure leaves every return waiting).
  std::vector<wire::FramedSocket::Outgoing> frames;
  std::lock_guard lock(mReturnsMutex);
  for (const auto& notice : mReturns) frames.push_back(mSocket.Encode(wire::NoticeMessage<wire::ReturnBlock>(notice), 0));
  mReturns.clear();
  return frames;
}

void SocketLink::SendWithReturns(std::optional<wire::FramedSocket::Outgoing> then) noexcept {
  try {
    {
      std::lock_guard lock(mReturnsMutex);
      if (!then) mReturnsDue = false;
    }
    std::vector<wire::FramedSocket::Outgoing> frames = TakeReturns();
    const std::string op = then ? std::string(wire::ReleaseIdleBlocks::kName) : std::string();
    if (then) frames.push_back(std::move(*then));
    SendFrames(std::move(frames), 0, op);
  } catch (const std::exception& error) {
    // They stay waiting for the next message.
    TraceLinkLine(std::string("blocks let go could not be sent now: ") + error.what());
  }
}

void SocketLink::CloseChannel(std::uint64_t channel) {
  bool last = false;
  {
    std::lock_guard lock(mMutex);
    if (mEnding) return;
    mSinks.erase(channel);
    last = mSinks.empty();
    if (last) mEnding = true;
  }
  if (last) {
    // The server closes every channel of a socket that ends.
    mSocket.Shutdown();
    return;
  }
  try {
    mSocket.Send(wire::NoticeMessage<wire::CloseChannel>({}), channel);
  } catch (const std::exception&) {
    // The socket broke: the reader fails every channel and the server drops them all.
  }
}

void SocketLink::Shutdown() {
  {
    std::lock_guard lock(mMutex);
    mEnding = true;
  }
  mSocket.Shutdown();
}

bool SocketLink::Ending() const {
  std::lock_guard lock(mMutex);
  return mEnding;
}

bool SocketLink::LostByPeer() const {
  std::lock_guard lock(mMutex);
  return mLostByPeer;
}

void SocketLink::Join() {
  std::lock_guard lock(mJoinMutex);
  for (std::thread& reader : mReaders)
    if (reader.joinable() && reader.get_id() != std::this_thread::get_id()) reader.join();
}

bool SocketLink::Route(wire::FramedSocket::Received received, std::string& reason) {
  const std::uint64_t channel = received.channel;
  if (channel == 0 && received.message.op == wire::RetireBlock::kName) {
    // The socket's pool closed an idle block: its mapping here goes too.
    try {
      mBlocks.Retire(wire::RetireBlockNotice::FromVariant(received.message.body).block);
      return true;
    } catch (const std::exception& error) {
      reason = std::string("the render server sent a malformed RetireBlock: ") + error.what();
      return false;
    }
  }
  std::shared_ptr<wire::MessageSink> sink;
  {
    std::lock_guard lock(mMutex);
    if (channel == 0 || channel > mLastChannel) {
      reason = "the render server sent " + received.message.op + " on channel " + std::to_string(channel) + ", which this side never opened";
      return false;
    }
    const auto it = mSinks.find(channel);
    // A channel this side closed: what was on its way is dropped (its descriptors close).
    if (it == mSinks.end()) return true;
    sink = it->second;
  }
  if (received.message.op == wire::CloseChannel::kName) {
    // The server ended this channel; its connection fails its calls and closes it here.
    std::string why = "the render server closed the connection";
    try {
      const wire::CloseChannelNotice notice = wire::CloseChannelNotice::FromVariant(received.message.body);
      if (notice.message && !notice.message->empty()) why += ": " + *notice.message;
    } catch (const std::exception&) {
      // No readable reason: the close stands without one.
    }
    sink->Fail(why);
    return true;
  }
  TraceServerFailure(received.message);
  sink->Deliver(std::move(received.message));
  return true;
}

void SocketLink::Serve() {
  while (AwaitTurn()) {
    for (;;) {
      std::optional<wire::WorkerPool::HereSlot> here;
      if (!Read(here)) return;
      // The link stays while this thread runs the completion, even if the completion
      // lets go of every other share.
      std::shared_ptr<SocketLink> self = weak_from_this().lock();
      std::function<void()> completion = here->Take();
      here.reset();
      const bool stillReading = RunCompletion(std::move(completion));
      const std::weak_ptr<SocketLink> weak = self;
      self.reset();
      // This thread let go of the last share: the link is gone (its destructor ran here).
      if (weak.expired()) return;
      if (!stillReading) break;
    }
  }
}

bool SocketLink::AwaitTurn() {
  std::unique_lock lock(mTurnMutex);
  ++mStandingBy;
  bool fired = false;
  for (;;) {
    if (mReadingOver) {
      --mStandingBy;
      return false;
    }
    if (!mReading) break;
    if (fired && CompletionRanLongLocked()) {
      // The reading thread's completion may block: this thread reads on meanwhile.
      mTakenOver = true;
      mInCompletion = false;
      break;
    }
    lock.unlock();
    pollfd watched[2] = {{mWake.Get(), POLLIN, 0}, {mTakeOverTimer.Get(), POLLIN, 0}};
    while (::poll(watched, 2, -1) < 0 && errno == EINTR) {
    }
    std::uint64_t count = 0;
    if (watched[0].revents != 0) {
      [[maybe_unused]] const auto woken = ::read(mWake.Get(), &count, sizeof count);
    }
    lock.lock();
    // Read under the lock, so that the timer's state and mTimerArmed agree (a timer set
    // meanwhile has no expiry to read).
    fired = watched[1].revents != 0 && ::read(mTakeOverTimer.Get(), &count, sizeof count) == ssize_t(sizeof count);
    if (fired) mTimerArmed = false;
  }
  --mStandingBy;
  mReading = true;
  return true;
}

bool SocketLink::CompletionRanLongLocked() {
  if (!mInCompletion) return false;
  const auto ranFor = std::chrono::steady_clock::now() - mCompletionStart;
  if (ranFor >= kTakeOverAfter) return true;
  // Armed by an earlier completion: this one gets its whole time.
  SetTakeOverTimerLocked(kTakeOverAfter - ranFor);
  return false;
}

void SocketLink::SetTakeOverTimerLocked(std::chrono::nanoseconds after) {
  itimerspec due{};
  due.it_value.tv_sec = std::chrono::duration_cast<std::chrono::seconds>(after).count();
  due.it_value.tv_nsec = (after - std::chrono::seconds(due.it_value.tv_sec)).count();
  ::timerfd_settime(mTakeOverTimer.Get(), 0, &due, nullptr);
  mTimerArmed = after.count() > 0;
}

bool SocketLink::RunCompletion(std::function<void()> completion) {
  const auto start = std::chrono::steady_clock::now();
  bool keepTimer = false;
  {
    std::lock_guard lock(mTurnMutex);
    keepTimer = start - mCompletionStart < kKeepTimerWithin;
    mCompletionStart = start;
    mInCompletion = true;
    // The thread standing by wakes only if the completion runs long.
    if (!mTimerArmed) SetTakeOverTimerLocked(kTakeOverAfter);
  }
  CallbackThreads().RunHere(std::move(completion));
  std::lock_guard lock(mTurnMutex);
  if (std::exchange(mTakenOver, false)) return false;
  mInCompletion = false;
  if (mTimerArmed && !keepTimer) SetTakeOverTimerLocked({});
  return true;
}

void SocketLink::WakeStandingBy() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = ::write(mWake.Get(), &one, sizeof one);
}

bool SocketLink::Read(std::optional<wire::WorkerPool::HereSlot>& here) {
  tReading = this;
  // Every end of the socket reaches every channel still open.
  std::string reason = "the render server closed the connection";
  try {
    while (auto received = mSocket.Receive()) {
      {
        std::lock_guard lock(mTurnMutex);
        // Only a thread standing by can read on while this one runs a completion.
        if (mStandingBy > 0) here.emplace(CallbackThreads());
      }
      if (!Route(std::move(*received), reason)) break;
      if (here && here->Holds()) {
        tReading = nullptr;
        return true;
      }
      here.reset();
    }
  } catch (const std::exception& error) {
    reason = error.what();
  }
  tReading = nullptr;
  // A completion the last frame left goes to a callback thread.
  here.reset();
  EndReading(reason);
  return false;
}

void SocketLink::EndReading(const std::string& reason) {
  std::map<std::uint64_t, std::shared_ptr<wire::MessageSink>> open;
  bool byPeer = true;
  {
    std::lock_guard lock(mMutex);
    byPeer = !mEnding;
    mEnding = true;
    mLostByPeer = byPeer;
    open.swap(mSinks);
  }
  mSocket.Shutdown();
  for (const auto& [channel, sink] : open) sink->Fail(reason);
  if (byPeer) NoticeServerLost(mPath);
  {
    std::lock_guard lock(mTurnMutex);
    mReadingOver = true;
  }
  WakeStandingBy();
}

}  // namespace veyra
