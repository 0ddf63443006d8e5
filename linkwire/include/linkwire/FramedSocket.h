#pragma once
// A connected Unix stream socket that carries framed link messages (Framing.h), the
// descriptors of each message passed with SCM_RIGHTS. Send is thread-safe (frames
// never interleave); Receive belongs to one reader thread. Shutdown, from any thread,
// wakes a blocked Receive, which then answers the end.
#include <chrono>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <vector>

#include "linkwire/Message.h"
#include "linkwire/UniqueFd.h"

namespace veyra::wire {

// A frame that breaks the protocol (bad header, over a limit, truncated, garbage
// text) or a failed socket call; the connection cannot go on.
class FramedSocketError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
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

  explicit FramedSocket(UniqueFd socket) : mSocket(std::move(socket)) {}

  // Sends one frame on `channel`. Throws EncodeError (nothing sent) for a message that
  // cannot be encoded or is over the limits, FramedSocketError when the socket fails.
  // Thread-safe.
  void Send(const Message& message, std::uint64_t channel = 0);
  // The next message; nothing when the peer closed the connection between frames.
  // Descriptors this process could not take (its open-file limit) are -1 in the
  // message, with the reason in lostDescriptorsError. Throws FramedSocketError for
  // everything else that ends the connection.
  std::optional<Received> Receive();
  // Waits at most `limit` until a frame can be read or the peer closed; false when
  // the time ran out.
  bool WaitReadable(std::chrono::milliseconds limit) const;
  // Ends both directions; a blocked Receive returns. Thread-safe, idempotent.
  void Shutdown();
  int Descriptor() const { return mSocket.Get(); }

 private:
  // Reads exactly `size` bytes, collecting descriptors and setting `cut` when the
  // kernel cut them short; false at a clean end before the first byte.
  bool ReadFully(void* data, std::size_t size, std::vector<UniqueFd>& descriptors, bool& cut);

  UniqueFd mSocket;
  std::mutex mSendMutex;
};

// Connects to the socket at `path`. Throws FramedSocketError naming the path and the reason.
UniqueFd ConnectUnixSocket(const std::string& path);
// The uid of the process at the other end (SO_PEERCRED), nothing when it cannot be read.
std::optional<uid_t> PeerUid(int socket);

}  // namespace veyra::wire
