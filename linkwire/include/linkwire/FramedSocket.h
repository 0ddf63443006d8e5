#pragma once
// A connected Unix stream socket that carries framed link messages (Framing.h), the
// descriptors of each message passed with SCM_RIGHTS. Send is thread-safe (frames
// never interleave); Receive belongs to one reader thread at a time. Shutdown, from any
// thread, wakes a blocked Receive, which then answers the end.
//
// Receive reads what the socket holds with one recvmsg into a buffer of the socket's
// own, a frame's header and text together, and keeps the frames that came with it for
// the next Receive, which then makes no system call: a frame costs one read, however
// many came at once. A frame's first byte may come whenever the peer likes; once it
// came, the whole frame must follow within a time limit, and the buffer grows with the
// bytes that came (from 64 KiB, doubling, never allocated from the size a header
// announces), so a peer that announces much and sends little holds neither a thread
// nor memory. Descriptors go to the frame that announces them, among the frames that
// begin in the read they came with.
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <sys/uio.h>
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
  // Sends encoded frames one after another as one write (one sendmsg while the socket
  // takes them all), so that the peer reads them with one read; only the first may
  // carry descriptors (EncodeError otherwise, nothing sent). Waits and throws as Send.
  // Thread-safe.
  void Send(const std::vector<Outgoing>& frames);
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
  // Waits at most `limit` until a frame can be read (one is buffered already, or the
  // socket has bytes) or the peer closed; false when the time ran out. The reader's.
  bool WaitReadable(std::chrono::milliseconds limit) const;
  // Ends both directions; a blocked Receive returns. Thread-safe, idempotent.
  void Shutdown();
  int Descriptor() const { return mSocket.Get(); }

 private:
  // The descriptors that came with one read, for the frames that begin within the
  // bytes it brought (stream positions [from, to)), which take them in order.
  struct DescriptorBatch {
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    std::deque<UniqueFd> descriptors;
    bool cut = false;  // the kernel dropped some: this process could not take them
  };

  // Whether the buffer holds the next frame whole (or a header Receive refuses).
  bool HoldsWholeFrame() const;
  // Waits at most `limit` (-1: without limit) until the socket has bytes or the peer
  // closed.
  bool WaitSocketReadable(std::chrono::milliseconds limit) const;
  // Whether the socket takes bytes again before `by`.
  bool WaitWritable(Clock::time_point by) const;
  // Sends what the socket takes now of `parts` (the headers and texts of one frame or
  // several) from byte `offset` on, without waiting, `descriptors` going with byte 0;
  // answers how many bytes went.
  std::size_t SendParts(std::vector<iovec> parts, std::size_t offset, const std::vector<int>& descriptors);
  // The next frame when the buffer holds it whole; nothing while it does not (the
  // buffer then has room for more of it). Throws FramedSocketError for a frame that
  // breaks the protocol.
  std::optional<Received> TakeBuffered();
  // Gives the frame at stream position `at` the `count` descriptors it announces;
  // `lost` when the kernel dropped some of them. Throws FramedSocketError when they did
  // not come with it, or more came than frames announced.
  void ClaimDescriptors(std::uint64_t at, std::uint32_t count, std::vector<UniqueFd>& claimed, bool& lost);
  // Reads once into the buffer's free room, waiting for bytes no later than `by` when
  // set (throwing FramedSocketTimeout). False at the peer's end.
  bool ReadMore(std::optional<Clock::time_point> by);
  // Room in the buffer for a frame of `frameBytes` begun at mTaken: what is taken goes,
  // and the buffer doubles while full (at most to the frame's size).
  void MakeRoom(std::size_t frameBytes);

  UniqueFd mSocket;
  const SocketLimits mLimits;
  std::mutex mSendMutex;
  // The reader's: bytes read and not yet taken are mBuffer[mTaken, mFilled), and
  // mBuffer[0] is byte mBufferStart of the stream.
  std::vector<char> mBuffer;
  std::size_t mTaken = 0;
  std::size_t mFilled = 0;
  std::uint64_t mBufferStart = 0;
  // Lives until every frame that begins within its bytes has been taken.
  std::deque<DescriptorBatch> mBatches;
  Clock::time_point mLastRead;
  // When the frame begun in the buffer must be whole; none while no frame has begun.
  std::optional<Clock::time_point> mFrameDue;
  // Whether the last frame waited for came within the polling budget (SpinWait.h).
  bool mLastCameSoon = true;
};

// Connects to the socket at `path`, waiting at most `limit` while its listener takes no
// connection. Throws FramedSocketError naming the path and the reason, FramedSocketTimeout when
// the time ran out.
UniqueFd ConnectUnixSocket(const std::string& path, std::chrono::milliseconds limit = std::chrono::seconds(10));
// The uid of the process at the other end (SO_PEERCRED), nothing when it cannot be read.
std::optional<uid_t> PeerUid(int socket);

}  // namespace veyra::wire
