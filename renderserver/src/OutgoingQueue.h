#pragma once
// What a server sends on one client socket, so that no sender (a worker shared by every
// client, a session's reader) ever waits on a client that does not read: a frame goes at
// once, on the sender's thread, as far as the socket takes it; only what does not fit
// waits here, in order, and the OutgoingWriter sends it as the socket takes more. A
// frame that waits keeps its own copies of its descriptors (a block's memfd is closed
// by its pool once its reply was handed over).
//
// Bounds, per socket: frames are taken while fewer than Limits::waitingBytes wait (so
// one frame of any size gets in); beyond that only small ones (failure answers, events),
// while fewer than Limits::waitingBytes more wait than when the bound was passed, and a
// larger one is refused with NoRoomError (its call is answered
// kConnectionStatus_OutOfResources). Beyond that, or when nothing that waits has gone
// for Limits::unreadTime, the client is cut off (its socket shut down, with a trace
// line). So a socket holds at most twice the bound and one frame. Thread-safe.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "linkwire/FramedSocket.h"
#include "linkwire/Message.h"

namespace veyra::renderserver {

class OutgoingWriter;

class OutgoingQueue : public std::enable_shared_from_this<OutgoingQueue> {
 public:
  using Clock = std::chrono::steady_clock;
  struct Limits {
    std::size_t waitingBytes = std::size_t(16) << 20;
    std::chrono::milliseconds unreadTime{10000};
  };
  // A frame of at most this is small: it may wait beyond Limits::waitingBytes.
  static constexpr std::size_t kSmallFrameBytes = std::size_t(64) << 10;

  // The queue does not keep `writer`: its server does (a queue may outlive both, held by
  // a connection's last task, and must not end the writer on the writer's own thread).
  OutgoingQueue(std::shared_ptr<wire::FramedSocket> socket, std::weak_ptr<OutgoingWriter> writer, Limits limits);
  OutgoingQueue(const OutgoingQueue&) = delete;
  OutgoingQueue& operator=(const OutgoingQueue&) = delete;

  // Sends `message` on `channel`, or as much of it as the socket takes, the rest
  // waiting. Throws wire::EncodeError (nothing sent) for a message that cannot be
  // encoded, wire::NoRoomError (nothing sent) when there is no room for it now, and
  // wire::FramedSocketError when the client is cut off or the socket failed. Any thread.
  void Send(const wire::Message& message, std::uint64_t channel);

  // For the writer. Sends what the socket takes of what waits. Never throws: a failed
  // socket cuts the client off.
  void Flush();
  // When what waits stopped moving (its last bytes went, or the first frame began to
  // wait); nothing while nothing waits.
  std::optional<Clock::time_point> StalledSince() const;
  const Limits& GetLimits() const { return mLimits; }
  int Descriptor() const { return mSocket->Descriptor(); }
  // Cuts the client off: the socket shuts down (its reader then ends the session), and
  // what waits is dropped. Traces `reason`. Idempotent.
  void CutOff(const std::string& reason);

 private:
  struct Waiting {
    wire::FramedSocket::Outgoing frame;
    std::size_t sent = 0;
  };
  // Sends from the front of the queue while the socket takes it. Throws FramedSocketError.
  void SendWaitingLocked();
  void CutOffLocked(const std::string& reason);

  const std::shared_ptr<wire::FramedSocket> mSocket;
  const std::weak_ptr<OutgoingWriter> mWriter;
  const Limits mLimits;
  mutable std::mutex mMutex;
  // Lives until sent whole, or until the client is cut off.
  std::deque<Waiting> mWaiting;
  std::size_t mWaitingBytes = 0;
  // Once the bound is passed: the bytes waiting at which the client is cut off (the
  // bound once more than waited then); cleared when it is below the bound again.
  std::optional<std::size_t> mCutOffBytes;
  Clock::time_point mStalledSince;
  bool mCutOff = false;
};

}  // namespace veyra::renderserver
