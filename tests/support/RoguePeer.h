#pragma once
// Misbehaving link peers for the tests: a client and a server that speak the frames of
// docs/link-protocol.md written out here by hand (a 24-byte header, then the JSON text;
// descriptors as SCM_RIGHTS with the first byte), with none of the product's framing
// code, so that they can say whatever the product would never say: half a hello, a
// header announcing more than ever comes, a text too deep or too long, replies left
// unread, blocks never returned, answers to calls never made.
//
// Every read waits at most until a deadline and then says so; nothing here blocks a
// test for ever. Not thread-safe: one thread drives each peer (a RogueServer's script
// runs on the server's own thread).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace roguepeer {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

// The frame header as the document lays it out, in this machine's byte order.
struct Header {
  std::uint32_t magic = 0x4b4c5956;
  std::uint16_t version = 1;
  std::uint16_t headerBytes = 24;
  std::uint32_t textBytes = 0;
  std::uint32_t descriptorCount = 0;
  std::uint64_t channel = 0;
};
static_assert(sizeof(Header) == 24);

inline std::string HeaderBytes(const Header& header) { return std::string(reinterpret_cast<const char*>(&header), sizeof header); }

// A whole frame: `text` on `channel`, its header announcing `descriptors`.
inline std::string FrameBytes(std::string_view text, std::uint64_t channel = 0, std::uint32_t descriptors = 0) {
  Header header;
  header.textBytes = static_cast<std::uint32_t>(text.size());
  header.descriptorCount = descriptors;
  header.channel = channel;
  return HeaderBytes(header) + std::string(text);
}

// A message's text: {"id", "op", "body", "fds"}.
inline std::string MessageText(std::uint64_t id, std::string_view op, const Json& body = Json::object(), std::uint32_t fds = 0) {
  return Json{{"id", id}, {"op", op}, {"body", body}, {"fds", fds}}.dump();
}

inline std::string MessageFrame(std::uint64_t channel, std::uint64_t id, std::string_view op, const Json& body = Json::object()) {
  return FrameBytes(MessageText(id, op, body), channel);
}

// A frame read back: its channel, its message and how many descriptors came with it
// (closed at once: a rogue maps nothing).
struct Frame {
  std::uint64_t channel = 0;
  Json message;
  std::size_t descriptors = 0;
  std::string Op() const { return message.value("op", std::string()); }
  std::uint64_t Id() const { return message.value("id", std::uint64_t(0)); }
  const Json& Body() const { return message.at("body"); }
};

// What a read came to.
enum class ReadResult { kFrame, kClosed, kTimedOut };

// One end of a connected stream socket, owned.
class RawSocket {
 public:
  RawSocket() = default;
  explicit RawSocket(int descriptor) : mFd(descriptor) {}
  RawSocket(RawSocket&& other) noexcept : mFd(std::exchange(other.mFd, -1)) {}
  RawSocket& operator=(RawSocket&& other) noexcept {
    if (this != &other) {
      Close();
      mFd = std::exchange(other.mFd, -1);
    }
    return *this;
  }
  ~RawSocket() { Close(); }

  // Connects to `path`; an invalid socket when that fails (errno says why).
  static RawSocket Connect(const std::string& path) {
    RawSocket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.Valid()) return socket;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), std::min(path.size(), sizeof address.sun_path - 1));
    if (::connect(socket.mFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) socket.Close();
    return socket;
  }

  bool Valid() const { return mFd >= 0; }
  int Descriptor() const { return mFd; }
  void Close() {
    if (mFd >= 0) ::close(mFd);
    mFd = -1;
  }
  // Ends the writing direction only: the peer reads its end, this side may still read.
  void EndWriting() { ::shutdown(mFd, SHUT_WR); }
  // The kernel's receive buffer, made small so that unread replies back up soon.
  void ShrinkReceiveBuffer(int bytes = 4096) { ::setsockopt(mFd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes); }

  // Writes all of `bytes` by `deadline`; false when the peer took less (it closed, or
  // stopped reading).
  bool Write(std::string_view bytes, Clock::time_point deadline = Clock::now() + std::chrono::seconds(10)) {
    while (!bytes.empty()) {
      const ssize_t sent = ::send(mFd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(sent));
        continue;
      }
      if (sent < 0 && errno == EINTR) continue;
      if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && Wait(POLLOUT, deadline)) continue;
      return false;
    }
    return true;
  }
  // Writes a whole frame with `descriptors` riding on its first byte (SCM_RIGHTS); false
  // when the peer took less by the deadline.
  bool WriteWithDescriptors(std::string_view frame, const std::vector<int>& descriptors,
                            Clock::time_point deadline = Clock::now() + std::chrono::seconds(10)) {
    iovec part{const_cast<char*>(frame.data()), frame.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 16)] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    if (!descriptors.empty()) {
      message.msg_control = control;
      message.msg_controllen = CMSG_SPACE(sizeof(int) * descriptors.size());
      cmsghdr* cmsg = CMSG_FIRSTHDR(&message);
      cmsg->cmsg_level = SOL_SOCKET;
      cmsg->cmsg_type = SCM_RIGHTS;
      cmsg->cmsg_len = CMSG_LEN(sizeof(int) * descriptors.size());
      std::memcpy(CMSG_DATA(cmsg), descriptors.data(), sizeof(int) * descriptors.size());
    }
    for (;;) {
      const ssize_t sent = ::sendmsg(mFd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent > 0) return Write(frame.substr(static_cast<std::size_t>(sent)), deadline);
      if (sent < 0 && errno == EINTR) continue;
      if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && Wait(POLLOUT, deadline)) continue;
      return false;
    }
  }
  // Writes what the socket takes now, without waiting; answers how much.
  std::size_t WriteSome(std::string_view bytes) {
    const ssize_t sent = ::send(mFd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    return sent > 0 ? static_cast<std::size_t>(sent) : 0;
  }

  // The next frame by `deadline`.
  ReadResult Read(Frame& frame, Clock::time_point deadline) {
    Header header;
    std::size_t descriptors = 0;
    if (const auto result = ReadExactly(reinterpret_cast<char*>(&header), sizeof header, deadline, descriptors); result != ReadResult::kFrame)
      return result;
    if (header.magic != Header{}.magic || header.headerBytes != sizeof header) {
      ADD_FAILURE() << "the peer sent a frame header of another magic or size";
      return ReadResult::kClosed;
    }
    std::string text(header.textBytes, '\0');
    if (ReadExactly(text.data(), text.size(), deadline, descriptors) != ReadResult::kFrame) return ReadResult::kClosed;
    frame.channel = header.channel;
    frame.message = Json::parse(text, nullptr, false);
    frame.descriptors = descriptors;
    return ReadResult::kFrame;
  }
  // The next frame, or nothing (with a failure naming `what`) when none came by the deadline.
  std::optional<Frame> Expect(const std::string& what, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    Frame frame;
    const auto result = Read(frame, Clock::now() + limit);
    if (result == ReadResult::kFrame) return frame;
    ADD_FAILURE() << (result == ReadResult::kClosed ? "the connection ended before " : "nothing came in time for ") << what;
    return std::nullopt;
  }
  // Reads (and drops) frames until the peer ends the connection; false when it did not
  // by the deadline.
  bool ClosedByPeer(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = Clock::now() + limit;
    Frame frame;
    for (;;) {
      const auto result = Read(frame, deadline);
      if (result == ReadResult::kClosed) return true;
      if (result == ReadResult::kTimedOut) return false;
    }
  }
  // Whether the peer has closed its end (without reading anything that waits).
  bool PeerHungUp() const {
    pollfd watched{mFd, POLLRDHUP, 0};
    return ::poll(&watched, 1, 0) > 0 && (watched.revents & (POLLRDHUP | POLLHUP | POLLERR));
  }

 private:
  bool Wait(short events, Clock::time_point deadline) const {
    for (;;) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd watched{mFd, events, 0};
      const int ready = ::poll(&watched, 1, static_cast<int>(left));
      if (ready < 0 && errno == EINTR) continue;
      return ready > 0;
    }
  }
  ReadResult ReadExactly(char* data, std::size_t size, Clock::time_point deadline, std::size_t& descriptors) {
    std::size_t got = 0;
    while (got < size) {
      if (!Wait(POLLIN, deadline)) return ReadResult::kTimedOut;
      iovec part{data + got, size - got};
      alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 16)] = {};
      msghdr message{};
      message.msg_iov = &part;
      message.msg_iovlen = 1;
      message.msg_control = control;
      message.msg_controllen = sizeof control;
      const ssize_t read = ::recvmsg(mFd, &message, MSG_CMSG_CLOEXEC);
      if (read < 0 && errno == EINTR) continue;
      if (read <= 0) return ReadResult::kClosed;
      for (cmsghdr* cmsg = CMSG_FIRSTHDR(&message); cmsg; cmsg = CMSG_NXTHDR(&message, cmsg)) {
        if (cmsg->cmsg_level != SOL_SOCKET || cmsg->cmsg_type != SCM_RIGHTS) continue;
        const std::size_t count = (cmsg->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
          int descriptor = -1;
          std::memcpy(&descriptor, CMSG_DATA(cmsg) + i * sizeof(int), sizeof descriptor);
          ::close(descriptor);
          ++descriptors;
        }
      }
      got += static_cast<std::size_t>(read);
    }
    return ReadResult::kFrame;
  }

  int mFd = -1;
};

// A client that connects to a render server's socket and says what a test tells it.
class RogueClient : public RawSocket {
 public:
  explicit RogueClient(const std::string& path) : RawSocket(Connect(path)) {
    if (!Valid()) ADD_FAILURE() << "a rogue client could not connect to " << path << ": " << std::strerror(errno);
  }
  // The hello a client sends first.
  bool SendHello(std::int64_t version = 3) { return Write(FrameBytes(MessageText(0, "LinkHello", {{"version", version}}))); }
  // Sends the hello and reads the server's answer; its status, or nothing. A server
  // that refuses the connection may answer and close before the hello has gone out.
  std::optional<std::int64_t> Greet() {
    SendHello();
    const auto answer = Expect("the server's hello answer");
    if (!answer || answer->Op() != "LinkHello") return std::nullopt;
    return answer->Body().value("status", std::int64_t(-1));
  }
  bool OpenChannel(std::uint64_t channel) { return Write(MessageFrame(channel, 0, "OpenChannel")); }
  bool Call(std::uint64_t channel, std::uint64_t id, std::string_view op, const Json& body = Json::object()) {
    return Write(MessageFrame(channel, id, op, body));
  }
  // The answer to call `id` on `channel`, the frames before it dropped.
  std::optional<Frame> AnswerTo(std::uint64_t channel, std::uint64_t id, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = Clock::now() + limit;
    Frame frame;
    while (Read(frame, deadline) == ReadResult::kFrame)
      if (frame.channel == channel && frame.Op() == "Reply" && frame.Id() == id) return frame;
    ADD_FAILURE() << "no answer to call " << id << " on channel " << channel;
    return std::nullopt;
  }
  // The answers to the calls `first` to `first + count - 1` on `channel`, in whatever
  // order they come; the other frames are dropped. Fewer (with a failure) when the rest
  // did not come in time.
  std::map<std::uint64_t, Frame> AnswersTo(std::uint64_t channel, std::uint64_t first, std::size_t count,
                                           std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = Clock::now() + limit;
    std::map<std::uint64_t, Frame> answers;
    Frame frame;
    while (answers.size() < count && Read(frame, deadline) == ReadResult::kFrame)
      if (frame.channel == channel && frame.Op() == "Reply" && frame.Id() >= first && frame.Id() < first + count) answers[frame.Id()] = frame;
    if (answers.size() < count) ADD_FAILURE() << answers.size() << " of " << count << " calls answered on channel " << channel;
    return answers;
  }
};

// A server that listens at `path` and runs a script on the first connection it accepts,
// on a thread of its own; the script gets the accepted socket. The listener goes, and
// the thread is joined, with the object.
class RogueServer {
 public:
  using Script = std::function<void(RawSocket& client)>;
  RogueServer(std::string path, Script script) : mPath(std::move(path)) {
    mListener = RawSocket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, mPath.data(), std::min(mPath.size(), sizeof address.sun_path - 1));
    ::unlink(mPath.c_str());
    EXPECT_EQ(::bind(mListener.Descriptor(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    EXPECT_EQ(::listen(mListener.Descriptor(), 8), 0);
    mThread = std::jthread([this, script = std::move(script)] {
      pollfd watched{mListener.Descriptor(), POLLIN, 0};
      if (::poll(&watched, 1, 20000) <= 0 || !(watched.revents & POLLIN)) return;
      RawSocket client(::accept4(mListener.Descriptor(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!client.Valid()) return;
      {
        std::lock_guard lock(mMutex);
        mClientFd = client.Descriptor();
      }
      script(client);
      std::lock_guard lock(mMutex);
      mClientFd = -1;
      client.Close();
    });
  }
  ~RogueServer() {
    // Wakes a script waiting on the client, and the accept.
    ::shutdown(mListener.Descriptor(), SHUT_RDWR);
    HangUp();
    mThread = {};
    ::unlink(mPath.c_str());
  }
  // Ends the client's connection (both ways), whatever the script does.
  void HangUp() {
    std::lock_guard lock(mMutex);
    if (mClientFd >= 0) ::shutdown(mClientFd, SHUT_RDWR);
  }
  RogueServer(const RogueServer&) = delete;
  RogueServer& operator=(const RogueServer&) = delete;
  const std::string& Path() const { return mPath; }

  // Script pieces. Reads the client's hello; false when none came.
  static bool ReadHello(RawSocket& client) {
    Frame frame;
    return client.Read(frame, Clock::now() + std::chrono::seconds(10)) == ReadResult::kFrame && frame.Op() == "LinkHello";
  }
  // A hello answer of `version` (and status 0).
  static std::string HelloAnswer(std::int64_t version = 3) { return FrameBytes(MessageText(0, "LinkHello", {{"version", version}, {"status", 0}})); }
  // Reads the client's frames until the first call (one with a number), and answers it.
  static std::optional<Frame> NextCall(RawSocket& client, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = Clock::now() + limit;
    Frame frame;
    while (client.Read(frame, deadline) == ReadResult::kFrame)
      if (frame.Id() != 0) return frame;
    return std::nullopt;
  }
  // Holds the connection open, reading (and dropping) what comes, until the client ends it.
  static void DrainUntilClosed(RawSocket& client) {
    Frame frame;
    while (client.Read(frame, Clock::now() + std::chrono::seconds(20)) == ReadResult::kFrame) {
    }
  }

 private:
  std::string mPath;
  RawSocket mListener;
  std::mutex mMutex;
  int mClientFd = -1;  // the script's client, while it runs
  std::jthread mThread;
};

}  // namespace roguepeer
