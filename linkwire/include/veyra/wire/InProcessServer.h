#pragma once
// The in-process transport's server side: a render server engine that runs on its own
// threads in this process. The engine registers itself; the link client opens one
// connection per typed server. Messages in both directions are encoded and decoded
// (veyra::wire::EncodeMessage), exactly as the socket transport carries them.
#include <memory>

#include "veyra/wire/MessageSink.h"

namespace veyra::wire {

class InProcessServer {
 public:
  virtual ~InProcessServer() = default;
  // A new connection: the returned sink takes the client's messages; the engine sends
  // its own to `toClient`. Dropping the returned sink closes the connection. Thread-safe.
  virtual std::shared_ptr<MessageSink> Open(std::shared_ptr<MessageSink> toClient) = 0;
  // Stops the engine's threads; open connections are closed. Thread-safe.
  virtual void Shutdown() = 0;
};

// Installs the engine that the in-process transport uses (replacing an earlier one).
// When none is installed, the link client loads libveyrarenderserver.so, which installs
// its engine when loaded. The slot lives here, below both sides, so that neither links
// the other. Thread-safe.
void RegisterInProcessServer(std::shared_ptr<InProcessServer> server);
// The installed engine, or null. Thread-safe.
std::shared_ptr<InProcessServer> RegisteredInProcessServer();

}  // namespace veyra::wire
