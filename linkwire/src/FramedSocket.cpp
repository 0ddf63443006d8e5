#include "linkwire/FramedSocket.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "linkwire/Framing.h"
#include "linkwire/SpinWait.h"

namespace veyra::wire {
namespace {

std::string ErrnoText(int error) { return std::strerror(error); }

// Why the kernel could not hand over a frame's descriptors: a probe for a new
// descriptor meets the same limit. The probe is closed at once.
int WhyDescriptorsWereLost(int socket) {
  const int probe = ::fcntl(socket, F_DUPFD_CLOEXEC, 0);
  if (probe < 0) return errno;
  ::close(probe);
  // A descriptor came free meanwhile; the limit is still what cut them.
  return EMFILE;
}

}  // namespace

FramedSocket::Outgoing FramedSocket::Encode(const Message& message, std::uint64_t channel) const {
  Outgoing frame;
  frame.text = EncodeMessage(message);
  if (frame.text.size() > mLimits.sendTextBytes)
    throw EncodeError("link message " + message.op + ": " + std::to_string(frame.text.size()) + " bytes exceed the frame limit of " +
                      std::to_string(mLimits.sendTextBytes));
  if (message.descriptors.size() > kMaxFrameDescriptors)
    throw EncodeError("link message " + message.op + ": more descriptors than a frame carries");
  frame.header.textBytes = static_cast<std::uint32_t>(frame.text.size());
  frame.header.descriptorCount = static_cast<std::uint32_t>(message.descriptors.size());
  frame.header.channel = channel;
  frame.descriptors = message.descriptors;
  return frame;
}

std::size_t FramedSocket::SendParts(std::vector<iovec> parts, std::size_t offset, const std::vector<int>& descriptors) {
  // The parts start where the frames stand: whole parts already sent are left out, and
  // the first part left begins inside.
  std::size_t first = 0;
  for (; first < parts.size() && offset >= parts[first].iov_len; ++first) offset -= parts[first].iov_len;
  if (first == parts.size()) return 0;
  parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + offset;
  parts[first].iov_len -= offset;
  msghdr msg{};
  msg.msg_iov = parts.data() + first;
  msg.msg_iovlen = parts.size() - first;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxFrameDescriptors)] = {};
  if (!descriptors.empty()) {
    const std::size_t bytes = sizeof(int) * descriptors.size();
    msg.msg_control = control;
    msg.msg_controllen = CMSG_SPACE(bytes);
    cmsghdr* cmsg = CMSG_FIRSTHDR(&msg);
    cmsg->cmsg_level = SOL_SOCKET;
    cmsg->cmsg_type = SCM_RIGHTS;
    cmsg->cmsg_len = CMSG_LEN(bytes);
    std::memcpy(CMSG_DATA(cmsg), descriptors.data(), bytes);
  }
  for (;;) {
    const ssize_t sent = ::sendmsg(mSocket.Get(), &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent >= 0) return static_cast<std::size_t>(sent);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    throw FramedSocketError("sending a link frame failed: " + ErrnoText(errno));
  }
}

std::size_t FramedSocket::SendSome(const Outgoing& frame, std::size_t offset) {
  std::vector<iovec> parts{{const_cast<FrameHeader*>(&frame.header), sizeof frame.header},
                           {const_cast<char*>(frame.text.data()), frame.text.size()}};
  return SendParts(std::move(parts), offset, offset == 0 ? frame.descriptors : std::vector<int>{});
}

void FramedSocket::Send(const Message& message, std::uint64_t channel) {
  std::vector<Outgoing> frames;
  frames.push_back(Encode(message, channel));
  Send(frames);
}

void FramedSocket::Send(const std::vector<Outgoing>& frames) {
  if (frames.empty()) return;
  std::vector<iovec> parts;
  std::size_t size = 0;
  for (const Outgoing& frame : frames) {
    if (&frame != &frames.front() && !frame.descriptors.empty())
      throw EncodeError("link frames sent together carry descriptors only with the first");
    parts.push_back({const_cast<FrameHeader*>(&frame.header), sizeof frame.header});
    parts.push_back({const_cast<char*>(frame.text.data()), frame.text.size()});
    size += frame.Size();
  }
  std::lock_guard lock(mSendMutex);
  // A peer that has not taken the whole frame within the frame's time limit is not
  // reading: the connection ends rather than hold this thread (and every sender
  // behind it).
  const auto by = Clock::now() + mLimits.frameTime;
  for (std::size_t sent = 0; sent < size;) {
    const std::size_t now = SendParts(parts, sent, sent == 0 ? frames.front().descriptors : std::vector<int>{});
    sent += now;
    if (now > 0 || sent == size || WaitWritable(by)) continue;
    Shutdown();
    throw FramedSocketTimeout("the peer did not take a whole link frame within " + std::to_string(mLimits.frameTime.count()) + " ms");
  }
}

SocketLimits SocketLimits::ForServer() {
  SocketLimits limits;
  limits.receiveTextBytes = kMaxClientFrameTextBytes;
  limits.frameTime = LinkTimeLimits().frame;
  return limits;
}

SocketLimits SocketLimits::ForClient() {
  SocketLimits limits;
  limits.sendTextBytes = kMaxClientFrameTextBytes;
  limits.frameTime = LinkTimeLimits().frame;
  return limits;
}

bool FramedSocket::ReadMore(std::optional<Clock::time_point> by) {
  for (;;) {
    iovec part{mBuffer.data() + mFilled, mBuffer.size() - mFilled};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxFrameDescriptors)] = {};
    msghdr msg{};
    msg.msg_iov = &part;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    // The read does not block: when no bytes are there, poll waits for them (no longer
    // than the limit, when there is one). A thread asleep in recvmsg would be woken each
    // time the peer reads what this side sent (the socket has room again), only to
    // sleep once more; poll for POLLIN sleeps until bytes come.
    const ssize_t read = ::recvmsg(mSocket.Get(), &msg, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
    if (read < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        if (!by) {
          WaitSocketReadable(std::chrono::milliseconds(-1));
          continue;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*by - Clock::now());
        if (left.count() <= 0 || !WaitSocketReadable(left)) throw FramedSocketTimeout("a link frame did not arrive whole in time");
        continue;
      }
      if (errno == ECONNRESET) return false;
      throw FramedSocketError("reading a link frame failed: " + ErrnoText(errno));
    }
    if (read == 0) return false;
    mLastRead = Clock::now();
    DescriptorBatch batch;
    batch.from = mBufferStart + mFilled;
    batch.to = batch.from + static_cast<std::size_t>(read);
    batch.cut = (msg.msg_flags & MSG_CTRUNC) != 0;
    for (cmsghdr* cmsg = CMSG_FIRSTHDR(&msg); cmsg; cmsg = CMSG_NXTHDR(&msg, cmsg)) {
      if (cmsg->cmsg_level != SOL_SOCKET || cmsg->cmsg_type != SCM_RIGHTS) continue;
      const std::size_t count = (cmsg->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (std::size_t i = 0; i < count; ++i) {
        int descriptor = -1;
        std::memcpy(&descriptor, CMSG_DATA(cmsg) + i * sizeof(int), sizeof descriptor);
        batch.descriptors.emplace_back(descriptor);
      }
    }
    if (batch.cut || !batch.descriptors.empty()) mBatches.push_back(std::move(batch));
    mFilled += static_cast<std::size_t>(read);
    return true;
  }
}

void FramedSocket::MakeRoom(std::size_t frameBytes) {
  static constexpr std::size_t kFirstStep = std::size_t(64) << 10;
  if (mTaken > 0 && (mTaken == mFilled || mBuffer.size() - mFilled < frameBytes)) {
    // What was taken goes; the frame begun moves to the front.
    std::memmove(mBuffer.data(), mBuffer.data() + mTaken, mFilled - mTaken);
    mBufferStart += mTaken;
    mFilled -= mTaken;
    mTaken = 0;
  }
  if (mFilled == 0 && mBuffer.size() > 16 * kFirstStep) {
    // A large frame's room is not kept for the small ones that follow.
    std::vector<char>().swap(mBuffer);
  }
  if (mBuffer.size() < kFirstStep) mBuffer.resize(kFirstStep);
  // The buffer grows, at most doubling, with the bytes that came: what a header
  // announces costs nothing until it arrives.
  if (mFilled == mBuffer.size() && mBuffer.size() < frameBytes) mBuffer.resize(std::min(frameBytes, 2 * mBuffer.size()));
}

void FramedSocket::ClaimDescriptors(std::uint64_t at, std::uint32_t count, std::vector<UniqueFd>& claimed, bool& lost) {
  // Reads that ended before this frame began had their descriptors taken by the frames
  // that began in them; any left came with no frame that announced them.
  while (!mBatches.empty() && mBatches.front().to <= at) {
    if (!mBatches.front().descriptors.empty()) throw FramedSocketError("descriptors came with a link frame that did not announce them");
    mBatches.pop_front();
  }
  lost = false;
  if (count == 0) return;
  DescriptorBatch* batch = !mBatches.empty() && mBatches.front().from <= at ? &mBatches.front() : nullptr;
  for (std::uint32_t i = 0; i < count && batch && !batch->descriptors.empty(); ++i) {
    claimed.push_back(std::move(batch->descriptors.front()));
    batch->descriptors.pop_front();
  }
  const bool cut = batch && batch->cut;
  // The kernel drops the descriptors this process cannot take (its open-file limit): the
  // frame is whole, and the missing ones are -1 with the reason. Cut short though all
  // came: more were sent than a frame may carry.
  lost = cut && claimed.size() < count;
  if (cut && !lost) throw FramedSocketError("a link frame came with more descriptors than a frame may carry");
  if (!lost && claimed.size() != count)
    throw FramedSocketError("a link frame announced " + std::to_string(count) + " descriptors and came with " + std::to_string(claimed.size()));
}

std::optional<FramedSocket::Received> FramedSocket::TakeBuffered() {
  FrameHeader header;
  if (mFilled - mTaken < sizeof header) {
    MakeRoom(sizeof header);
    return std::nullopt;
  }
  std::memcpy(&header, mBuffer.data() + mTaken, sizeof header);
  if (const auto refused = CheckFrameHeader(header, mLimits.receiveTextBytes)) throw FramedSocketError(*refused);
  const std::size_t frameBytes = sizeof header + header.textBytes;
  if (mFilled - mTaken < frameBytes) {
    MakeRoom(frameBytes);
    return std::nullopt;
  }
  Received received;
  received.channel = header.channel;
  bool lost = false;
  ClaimDescriptors(mBufferStart + mTaken, header.descriptorCount, received.owned, lost);
  std::vector<int> borrowed;
  for (const UniqueFd& descriptor : received.owned) borrowed.push_back(descriptor.Get());
  borrowed.resize(header.descriptorCount, -1);
  const std::string_view text(mBuffer.data() + mTaken + sizeof header, header.textBytes);
  mTaken += frameBytes;
  // The next frame began with the read that brought this one's end.
  mFrameDue.reset();
  if (mFilled > mTaken) mFrameDue = mLastRead + mLimits.frameTime;
  try {
    received.message = DecodeMessage(text, std::move(borrowed));
    if (lost) received.message.lostDescriptorsError = WhyDescriptorsWereLost(mSocket.Get());
  } catch (const std::exception& error) {
    throw FramedSocketError(std::string("a link frame that is not a message: ") + error.what());
  }
  return received;
}

std::optional<FramedSocket::Received> FramedSocket::Receive(std::optional<Clock::time_point> wholeBy) {
  for (;;) {
    if (auto received = TakeBuffered()) return received;
    const bool begun = mFilled > mTaken;
    if (begun && !mFrameDue) mFrameDue = mLastRead + mLimits.frameTime;
    std::optional<Clock::time_point> by = wholeBy;
    if (begun && (!by || *mFrameDue < *by)) by = mFrameDue;
    // The next frame often follows at once (the next render, its answer): look for it a
    // moment before the read sleeps, as long as the last one came within that moment;
    // when it came later, the looking only burned a processor (a reader that waits for
    // a large frame's answer), so this wait sleeps at once, and tells the next.
    const auto budget = SpinBudget();
    const auto waiting = Clock::now();
    if (!by && budget.count() > 0 && mLastCameSoon)
      SpinUntil([this] { return WaitSocketReadable(std::chrono::milliseconds(0)); }, budget);
    bool more = false;
    try {
      more = ReadMore(by);
      if (!by) mLastCameSoon = Clock::now() - waiting <= budget;
    } catch (const FramedSocketTimeout&) {
      if (wholeBy) throw FramedSocketTimeout("no whole link frame came in time");
      throw FramedSocketTimeout("a link frame did not arrive whole within " + std::to_string(mLimits.frameTime.count()) +
                                " ms of its first byte");
    }
    if (more) continue;
    if (begun) throw FramedSocketError("the link connection ended inside a frame");
    for (const DescriptorBatch& batch : mBatches)
      if (!batch.descriptors.empty()) throw FramedSocketError("descriptors came without a frame");
    return std::nullopt;
  }
}

bool FramedSocket::HoldsWholeFrame() const {
  FrameHeader header;
  if (mFilled - mTaken < sizeof header) return false;
  std::memcpy(&header, mBuffer.data() + mTaken, sizeof header);
  // A header that breaks the protocol is taken at once too: Receive refuses it.
  return CheckFrameHeader(header, mLimits.receiveTextBytes) || mFilled - mTaken >= sizeof header + header.textBytes;
}

bool FramedSocket::WaitReadable(std::chrono::milliseconds limit) const {
  if (HoldsWholeFrame()) return true;
  return WaitSocketReadable(limit);
}

bool FramedSocket::WaitSocketReadable(std::chrono::milliseconds limit) const {
  pollfd watched{mSocket.Get(), POLLIN, 0};
  for (;;) {
    const int ready = ::poll(&watched, 1, static_cast<int>(limit.count()));
    if (ready < 0 && errno == EINTR) continue;
    return ready != 0;
  }
}

bool FramedSocket::WaitWritable(Clock::time_point by) const {
  pollfd watched{mSocket.Get(), POLLOUT, 0};
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(by - Clock::now());
    if (left.count() <= 0) return false;
    const int ready = ::poll(&watched, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    return ready != 0;
  }
}

void FramedSocket::Shutdown() { ::shutdown(mSocket.Get(), SHUT_RDWR); }

namespace {

// Why connect() failed, with what lies at the path when that is the cause: connect()
// answers "Connection refused" alike for a file, a folder and a socket nobody listens on.
std::string ConnectFailure(const std::string& path, int error) {
  const std::string failed = "cannot connect to the render server at " + path + ": ";
  struct stat info {};
  if (error != ECONNREFUSED || ::stat(path.c_str(), &info) != 0) return failed + ErrnoText(error);
  if (S_ISDIR(info.st_mode)) return failed + "it is a folder, not a socket";
  if (!S_ISSOCK(info.st_mode)) return failed + "it is a file, not a socket";
  return failed + "nothing listens on this socket (left by a server that ended?)";
}

}  // namespace

UniqueFd ConnectUnixSocket(const std::string& path, std::chrono::milliseconds limit) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path)
    throw FramedSocketError("the socket path \"" + path + "\" is empty or longer than " + std::to_string(sizeof address.sun_path - 1) + " bytes");
  std::memcpy(address.sun_path, path.data(), path.size());
  // Non-blocking, so that a listener whose backlog is full (a server that accepts
  // nothing) answers EAGAIN instead of holding this thread.
  UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket.IsValid()) throw FramedSocketError("socket(): " + ErrnoText(errno));
  const auto by = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) break;
    if (errno == EINTR) continue;
    if (errno != EAGAIN) throw FramedSocketError(ConnectFailure(path, errno));
    if (std::chrono::steady_clock::now() >= by)
      throw FramedSocketTimeout("cannot connect to the render server at " + path + ": it took no connection within " +
                           std::to_string(limit.count()) + " ms (its backlog is full)");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Reads and writes have their own limits (FramedSocket) on a blocking socket.
  ::fcntl(socket.Get(), F_SETFL, ::fcntl(socket.Get(), F_GETFL) & ~O_NONBLOCK);
  return socket;
}

std::optional<uid_t> PeerUid(int socket) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials) return std::nullopt;
  return credentials.uid;
}

}  // namespace veyra::wire
