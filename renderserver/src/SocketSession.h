#pragma once
// One client socket of a SocketServer (one per client process), served by a reader
// thread of its own: the opening LinkHello (refused for another protocol version or a
// peer of another user), then the socket's channels, each an engine connection of its
// own, until the client closes the socket, a frame breaks the protocol, or the server
// stops; every channel then closes. Thread-safe.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "linkwire/FramedSocket.h"
#include "linkwire/ServerEngine.h"

namespace veyra::renderserver {

class SocketSession {
 public:
  // `refusal`, when not empty, is the reason the connection is answered with a
  // refusal and closed after its hello.
  SocketSession(wire::UniqueFd socket, std::shared_ptr<wire::ServerEngine> engine, std::string refusal);
  // Ends the connection and joins its thread.
  ~SocketSession();
  SocketSession(const SocketSession&) = delete;
  SocketSession& operator=(const SocketSession&) = delete;

  bool Finished() const { return mFinished.load(std::memory_order_acquire); }
  void Shutdown() { mSocket->Shutdown(); }

 private:
  void Run();
  // Reads and answers the opening hello; false when the connection ends there.
  bool Greet();
  // Hands one frame to its channel; false when it breaks the protocol.
  bool Route(wire::FramedSocket::Received received);

  const std::shared_ptr<wire::FramedSocket> mSocket;
  const std::shared_ptr<wire::ServerEngine> mEngine;
  const std::string mRefusal;
  // The engine's side of each open channel; the reader thread's alone.
  std::map<std::uint64_t, std::shared_ptr<wire::MessageSink>> mChannels;
  std::uint64_t mLastChannel = 0;
  // Release/acquire: the reaper sees the thread's last writes before it joins.
  std::atomic<bool> mFinished{false};
  std::thread mThread;
};

}  // namespace veyra::renderserver
