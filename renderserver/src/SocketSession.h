#pragma once
// One client socket of a SocketServer (one per client process), served by a reader
// thread of its own: the opening LinkHello (refused for another protocol version or a
// peer of another user), then the socket's channels, each an engine connection of its
// own, until the client closes the socket, a frame breaks the protocol, or the server
// stops; every channel then closes. Every channel lends from one block pool of the
// socket, so that a clip's frame reuses any idle block of its size that another clip
// of the host had; the host returns blocks, asks for idle ones to go, and hears of
// retired ones on the socket's own channel 0. Thread-safe.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "OutgoingQueue.h"
#include "linkwire/FramedSocket.h"
#include "linkwire/ServerEngine.h"

namespace veyra::renderserver {

struct SessionSettings {
  // The client's whole hello must have come within this of the session's start.
  std::chrono::milliseconds helloTime{5000};
  wire::SocketLimits socket = wire::SocketLimits::ForServer();
  OutgoingQueue::Limits outgoing;
};

// Answers a connection's hello, before it was read, with a refusal (`status`, `reason`)
// and nothing else; never blocks (a new socket's buffer takes the few bytes), never
// throws. For connections the server cannot serve.
void RefuseConnection(int socket, std::int32_t status, const std::string& reason);

class SocketSession {
 public:
  // `refusal`, when not empty, is the reason the connection is answered with a
  // refusal and closed after its hello. `onFinished` runs on the session's thread
  // when it is done (Finished answers true from then).
  // What the socket does not take at once waits in the session's queue, which `writer`
  // sends on.
  SocketSession(wire::UniqueFd socket, std::shared_ptr<wire::ServerEngine> engine, std::string refusal, SessionSettings settings,
                const std::shared_ptr<OutgoingWriter>& writer, std::function<void()> onFinished);
  // Ends the connection and joins its thread.
  ~SocketSession();
  SocketSession(const SocketSession&) = delete;
  SocketSession& operator=(const SocketSession&) = delete;

  // Starts the session's thread through `startThread`; throws what it throws
  // (std::system_error when no thread can be had), the session then not started.
  void Start(const std::function<std::thread(std::function<void()>)>& startThread);
  // For a session that could not start: refuses the connection (RefuseConnection).
  void Refuse(std::int32_t status, const std::string& reason);
  bool Finished() const { return mFinished.load(std::memory_order_acquire); }
  void Shutdown() { mSocket->Shutdown(); }

 private:
  void Run();
  // Reads and answers the opening hello; false when the connection ends there.
  bool Greet();
  // Hands one frame to its channel; false when it breaks the protocol.
  bool Route(wire::FramedSocket::Received received);
  // A message on channel 0 after the hello: the socket's blocks; false for any other.
  bool ReceiveOnSocket(const wire::Message& message);

  const std::shared_ptr<wire::FramedSocket> mSocket;
  // Everything after the hello goes out through it.
  const std::shared_ptr<OutgoingQueue> mOutgoing;
  // The blocks of every channel; idle ones are bounded by the frames in flight on the
  // socket (IdleBlockBudget::Limits::ForSocket).
  const std::shared_ptr<xlane::BlockPool> mBlocks;
  const std::shared_ptr<wire::ServerEngine> mEngine;
  const std::string mRefusal;
  const SessionSettings mSettings;
  const std::chrono::steady_clock::time_point mStarted = std::chrono::steady_clock::now();
  const std::function<void()> mOnFinished;
  // The engine's side of each open channel; the reader thread's alone.
  std::map<std::uint64_t, std::shared_ptr<wire::MessageSink>> mChannels;
  std::uint64_t mLastChannel = 0;
  // Release/acquire: the reaper sees the thread's last writes before it joins.
  std::atomic<bool> mFinished{false};
  std::thread mThread;
};

}  // namespace veyra::renderserver
