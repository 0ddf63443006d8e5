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

std::size_t FramedSocket::SendSome(const Outgoing& frame, std::size_t offset) {
  iovec parts[2] = {{const_cast<FrameHeader*>(&frame.header), sizeof frame.header},
                    {const_cast<char*>(frame.text.data()), frame.text.size()}};
  msghdr msg{};
  msg.msg_iov = parts;
  msg.msg_iovlen = 2;
  // Past the header, or into the text: the parts start where the frame stands.
  if (offset >= sizeof frame.header) {
    msg.msg_iov = &parts[1];
    msg.msg_iovlen = 1;
    parts[1].iov_base = const_cast<char*>(frame.text.data()) + (offset - sizeof frame.header);
    parts[1].iov_len = frame.text.size() - (offset - sizeof frame.header);
  } else {
    parts[0].iov_base = reinterpret_cast<char*>(const_cast<FrameHeader*>(&frame.header)) + offset;
    parts[0].iov_len = sizeof frame.header - offset;
  }
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxFrameDescriptors)] = {};
  if (offset == 0 && !frame.descriptors.empty()) {
    const std::size_t bytes = sizeof(int) * frame.descriptors.size();
    msg.msg_control = control;
    msg.msg_controllen = CMSG_SPACE(bytes);
    cmsghdr* cmsg = CMSG_FIRSTHDR(&msg);
    cmsg->cmsg_level = SOL_SOCKET;
    cmsg->cmsg_type = SCM_RIGHTS;
    cmsg->cmsg_len = CMSG_LEN(bytes);
    std::memcpy(CMSG_DATA(cmsg), frame.descriptors.data(), bytes);
  }
  for (;;) {
    const ssize_t sent = ::sendmsg(mSocket.Get(), &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent >= 0) return static_cast<std::size_t>(sent);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    throw FramedSocketError("sending a link frame failed: " + ErrnoText(errno));
  }
}

void FramedSocket::Send(const Message& message, std::uint64_t channel) {
  const Outgoing frame = Encode(message, channel);
  std::lock_guard lock(mSendMutex);
  // A peer that has not taken the whole frame within the frame's time limit is not
  // reading: the connection ends rather than hold this thread (and every sender
  // behind it).
  const auto by = Clock::now() + mLimits.frameTime;
  for (std::size_t sent = 0; sent < frame.Size();) {
    const std::size_t now = SendSome(frame, sent);
    sent += now;
    if (now > 0 || sent == frame.Size() || WaitWritable(by)) continue;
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

std::size_t FramedSocket::ReadSome(char* data, std::size_t size, std::optional<Clock::time_point> by,
                                    std::vector<UniqueFd>& descriptors, bool& cut) {
  for (;;) {
    iovec part{data, size};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxFrameDescriptors)] = {};
    msghdr msg{};
    msg.msg_iov = &part;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    // With a time limit the read does not block: the bytes are usually there, and
    // when they are not, poll waits for them no longer than the limit.
    const ssize_t read = ::recvmsg(mSocket.Get(), &msg, MSG_CMSG_CLOEXEC | (by ? MSG_DONTWAIT : 0));
    if (read < 0) {
      if (errno == EINTR) continue;
      if (by && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*by - Clock::now());
        if (left.count() <= 0 || !WaitReadable(left)) throw FramedSocketTimeout("a link frame did not arrive whole in time");
        continue;
      }
      if (errno == ECONNRESET) return 0;
      throw FramedSocketError("reading a link frame failed: " + ErrnoText(errno));
    }
    for (cmsghdr* cmsg = CMSG_FIRSTHDR(&msg); cmsg; cmsg = CMSG_NXTHDR(&msg, cmsg)) {
      if (cmsg->cmsg_level != SOL_SOCKET || cmsg->cmsg_type != SCM_RIGHTS) continue;
      const std::size_t count = (cmsg->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (std::size_t i = 0; i < count; ++i) {
        int descriptor = -1;
        std::memcpy(&descriptor, CMSG_DATA(cmsg) + i * sizeof(int), sizeof descriptor);
        descriptors.emplace_back(descriptor);
      }
    }
    if (msg.msg_flags & MSG_CTRUNC) cut = true;
    return static_cast<std::size_t>(read);
  }
}

bool FramedSocket::ReadFully(char* data, std::size_t size, std::optional<Clock::time_point>& by, std::vector<UniqueFd>& descriptors,
                              bool& cut) {
  std::size_t got = 0;
  while (got < size) {
    const std::size_t read = ReadSome(data + got, size - got, by, descriptors, cut);
    if (read == 0) {
      if (got == 0) return false;
      throw FramedSocketError("the link connection ended inside a frame");
    }
    // The frame has begun: the rest of it is due within the frame's time limit.
    if (!by) by = Clock::now() + mLimits.frameTime;
    got += read;
  }
  return true;
}

std::string FramedSocket::ReadText(std::size_t size, std::optional<Clock::time_point>& by, std::vector<UniqueFd>& descriptors,
                                    bool& cut) {
  // The buffer grows, at most doubling, with the bytes that came: what the header
  // announces costs nothing until it arrives.
  static constexpr std::size_t kFirstStep = std::size_t(64) << 10;
  std::string text;
  while (text.size() < size) {
    const std::size_t got = text.size();
    text.resize(std::min(size, got + std::max(kFirstStep, got)));
    if (!ReadFully(text.data() + got, text.size() - got, by, descriptors, cut)) throw FramedSocketError("the link connection ended inside a frame");
  }
  return text;
}

std::optional<FramedSocket::Received> FramedSocket::Receive(std::optional<Clock::time_point> wholeBy) {
  // The next frame often follows at once (a frame's block coming back, the next
  // render): look for it a moment before the read sleeps.
  if (const auto budget = SpinBudget(); !wholeBy && budget.count() > 0)
    SpinUntil([this] { return WaitReadable(std::chrono::milliseconds(0)); }, budget);
  Received received;
  FrameHeader header;
  bool cut = false;
  std::optional<Clock::time_point> by = wholeBy;
  std::string text;
  try {
    if (!ReadFully(reinterpret_cast<char*>(&header), sizeof header, by, received.owned, cut)) {
      if (!received.owned.empty()) throw FramedSocketError("descriptors came without a frame");
      return std::nullopt;
    }
    if (const auto refused = CheckFrameHeader(header, mLimits.receiveTextBytes)) throw FramedSocketError(*refused);
    text = ReadText(header.textBytes, by, received.owned, cut);
  } catch (const FramedSocketTimeout&) {
    if (wholeBy) throw FramedSocketTimeout("no whole link frame came in time");
    throw FramedSocketTimeout("a link frame did not arrive whole within " + std::to_string(mLimits.frameTime.count()) + " ms of its first byte");
  }
  received.channel = header.channel;
  // The kernel cuts the descriptors short when this process cannot take them (its
  // open-file limit): the frame is whole, and the missing ones are -1 with the reason.
  const bool lost = cut && received.owned.size() < header.descriptorCount;
  if (cut && !lost) throw FramedSocketError("a link frame came with more descriptors than a frame may carry");
  if (!lost && received.owned.size() != header.descriptorCount)
    throw FramedSocketError("a link frame announced " + std::to_string(header.descriptorCount) + " descriptors and came with " +
                       std::to_string(received.owned.size()));
  std::vector<int> borrowed;
  for (const UniqueFd& descriptor : received.owned) borrowed.push_back(descriptor.Get());
  borrowed.resize(header.descriptorCount, -1);
  try {
    received.message = DecodeMessage(text, std::move(borrowed));
    if (lost) received.message.lostDescriptorsError = WhyDescriptorsWereLost(mSocket.Get());
  } catch (const std::exception& error) {
    throw FramedSocketError(std::string("a link frame that is not a message: ") + error.what());
  }
  return received;
}

bool FramedSocket::WaitReadable(std::chrono::milliseconds limit) const {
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
