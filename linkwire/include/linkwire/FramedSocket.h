#pragma once
// A connected Unix stream socket that carries framed link messages (Framing.h), the
// descriptors of each message passed with SCM_RIGHTS. Send is thread-safe (frames
// never interleave); Receive belongs to one reader thread. Shutdown, from any thread,
// wakes a blocked Receive, which then answers the end.
//
// A frame's first byte may come whenever the peer likes; once it came, the whole frame
// must follow within a time limit, and its text is read into a buffer that grows with
// the bytes that came (never allocated from the size the header announces), so a peer
// that announces much and sends little holds neither a thread nor memory.
#include <chrono>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <vector>

#include "linkwire/Framing.h"
#include "linkwire/Message.h"
#include "linkwire/TimeLimits.h"
#include "linkwire/UniqueFd.h"

namespace veyra::wire {

// A frame that breaks the protocol (bad header, over a limit, truncated, garbage
// text) or a failed socket call; the connection cannot go on.
class FramedSocketError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A frame that did not arrive whole within its time limit.
class FramedSocketTimeout : public FramedSocketError {
 public:
  using FramedSocketError::FramedSocketError;
};

// What one side of a socket reads and sends. Settable for tests, which use small ones.
struct SocketLimits {
  std::uint32_t receiveTextBytes = kMaxFrameTextBytes;
  std::uint32_t sendTextBytes = kMaxFrameTextBytes;
  // From a frame's first byte to its last, and for the peer to take a whole frame.
  std::chrono::milliseconds frameTime = TimeLimits{}.frame;
  // A server reads clients' frames and sends its own; a client the other way round;
  // the frame time from LinkTimeLimits.
  static SocketLimits ForServer();
  static SocketLimits ForClient();
};

class FramedSocket {
 public:
  // A message with the descriptors that came with it, which it owns: they are closed
  // when it is dropped (message.descriptors borrows them, as MessageSink expects).
  struct Received {
    // The logical connection the frame belongs to (Framing.h).
    std::uint64_t channel = 0;
    Message message;
    std::vector<UniqueFd> owned;
  };

  // A frame ready to go: its header and text, and the descriptors that go with its
  // first byte (borrowed from the message, or owned when the frame waits in a queue).
  struct Outgoing {
    FrameHeader header;
    std::string text;
    std::vector<int> descriptors;
    std::vector<UniqueFd> owned;
    std::size_t Size() const { return sizeof header + text.size(); }
  };

  using Clock = std::chrono::steady_clock;

  explicit FramedSocket(UniqueFd socket, SocketLimits limits = {}) : mSocket(std::move(socket)), mLimits(limits) {}

  // Sends one frame on `channel`, waiting while the socket takes no more. Throws
  // EncodeError (nothing sent) for a message that cannot be encoded or is over the
  // limits, FramedSocketError when the socket fails, and FramedSocketTimeout (the socket
  // shut down) when the peer has not taken the whole frame within the frame's time
  // limit. Thread-safe.
  void Send(const Message& message, std::uint64_t channel = 0);
  // The frame of a message on `channel`; throws EncodeError as Send does. Thread-safe.
  Outgoing Encode(const Message& message, std::uint64_t channel) const;
  // Sends what the socket takes now of `frame` from byte `offset` on, without waiting
  // (its descriptors go with byte 0); answers how many bytes went. Throws
  // FramedSocketError when the socket fails. Thread-safe; a caller that sends a frame in
  // parts keeps other frames out meanwhile.
  std::size_t SendSome(const Outgoing& frame, std::size_t offset);
  // The next message; nothing when the peer closed the connection between frames.
  // Descriptors this process could not take (its open-file limit) are -1 in the
  // message, with the reason in lostDescriptorsError. With `wholeBy`, the frame's first
  // byte as well must come, and the frame be whole, by then (a hello). Throws
  // FramedSocketTimeout when a frame is not whole in time, FramedSocketError for everything else
  // that ends the connection.
  std::optional<Received> Receive(std::optional<Clock::time_point> wholeBy = std::nullopt);
  // Waits at most `limit` until a frame can be read or the peer closed; false when
  // the time ran out.
  bool WaitReadable(std::chrono::milliseconds limit) const;
  // Ends both directions; a blocked Receive returns. Thread-safe, idempotent.
  void Shutdown();
  int Descriptor() const { return mSocket.Get(); }

 private:
  // Whether the socket takes bytes again before `by`.
  bool WaitWritable(Clock::time_point by) const;
  // Reads up to `size` bytes as one recvmsg, collecting descriptors and setting `cut`
  // when the kernel cut them short; waits for bytes no later than `by`, when set
  // (throwing FramedSocketTimeout). Answers the bytes read, 0 at the peer's end.
  std::size_t ReadSome(char* data, std::size_t size, std::optional<Clock::time_point> by, std::vector<UniqueFd>& descriptors, bool& cut);
  // Reads exactly `size` bytes of a frame; `by` as for ReadSome, set from the first byte
  // on when it was not. False at a clean end before the first byte.
  bool ReadFully(char* data, std::size_t size, std::optional<Clock::time_point>& by, std::vector<UniqueFd>& descriptors, bool& cut);
  // Reads a frame's text of `size` bytes, the buffer growing with what arrives.
  std::string ReadText(std::size_t size, std::optional<Clock::time_point>& by, std::vector<UniqueFd>& descriptors, bool& cut);

  UniqueFd mSocket;
  const SocketLimits mLimits;
  std::mutex mSendMutex;
};

// Connects to the socket at `path`, waiting at most `limit` while its listener takes no
// connection. Throws FramedSocketError naming the path and the reason, FramedSocketTimeout when
// the time ran out.
UniqueFd ConnectUnixSocket(const std::string& path, std::chrono::milliseconds limit = std::chrono::seconds(10));
// The uid of the process at the other end (SO_PEERCRED), nothing when it cannot be read.
std::optional<uid_t> PeerUid(int socket);

}  // namespace veyra::wire
