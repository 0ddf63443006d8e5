#pragma once
// One client connection of a SocketServer, served by a reader thread of its own: the
// opening LinkHello (refused for another protocol version or a peer of another user),
// then every frame handed to the engine, until the client closes, a frame breaks the
// protocol, or the server stops. Thread-safe.
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "veyra/wire/InProcessServer.h"
#include "veyra/wire/SocketChannel.h"

namespace veyra::renderserver {

class SocketSession {
 public:
  // `refusal`, when not empty, is the reason the connection is answered with a
  // refusal and closed after its hello.
  SocketSession(wire::UniqueFd socket, std::shared_ptr<wire::InProcessServer> engine, std::string refusal);
  // Ends the connection and joins its thread.
  ~SocketSession();
  SocketSession(const SocketSession&) = delete;
  SocketSession& operator=(const SocketSession&) = delete;

  bool Finished() const { return mFinished.load(std::memory_order_acquire); }
  void Shutdown() { mChannel->Shutdown(); }

 private:
  void Run();
  // Reads and answers the opening hello; false when the connection ends there.
  bool Greet();

  const std::shared_ptr<wire::SocketChannel> mChannel;
  const std::shared_ptr<wire::InProcessServer> mEngine;
  const std::string mRefusal;
  // Release/acquire: the reaper sees the thread's last writes before it joins.
  std::atomic<bool> mFinished{false};
  std::thread mThread;
};

}  // namespace veyra::renderserver
