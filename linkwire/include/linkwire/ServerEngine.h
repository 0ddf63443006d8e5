#pragma once
// A render server engine as every transport serves it: it takes connections and runs
// their calls on its own threads. The socket server hands it each channel of a socket;
// the in-process transport, which finds it in the slot below, one connection per typed
// server, and encodes and decodes every message on the way (veyra::wire::EncodeMessage),
// exactly as a socket carries them.
#include <memory>

#include "linkwire/BlockPool.h"
#include "linkwire/MessageSink.h"

namespace veyra::wire {

class ServerEngine {
 public:
  virtual ~ServerEngine() = default;
  // A new connection: the returned sink takes the client's messages; the engine sends
  // its own to `toClient`. Dropping the returned sink closes the connection. Its blocks
  // come from `blocks` when given (the pool that every channel of one socket shares, which
  // its owner announces retired blocks of), else from a pool of its own, whose retired
  // blocks it announces itself. Thread-safe.
  virtual std::shared_ptr<MessageSink> Open(std::shared_ptr<MessageSink> toClient,
                                            std::shared_ptr<xlane::BlockPool> blocks = nullptr) = 0;
  // Stops the engine's threads; open connections are closed. Thread-safe.
  virtual void Shutdown() = 0;
};

// Installs the engine that the in-process transport uses (replacing an earlier one).
// When none is installed, the link client loads libveyrarenderserver.so, which installs
// its engine when loaded. The slot lives here, below both sides, so that neither links
// the other. Thread-safe.
void RegisterInProcessEngine(std::shared_ptr<ServerEngine> server);
// The installed engine, or null. Thread-safe.
std::shared_ptr<ServerEngine> RegisteredInProcessEngine();

}  // namespace veyra::wire
