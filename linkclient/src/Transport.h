#pragma once
// The client end of a connection to a render server. Send and Close are thread-safe;
// the server's messages arrive at the sink given to OpenTransport, on the server's
// threads. The blocks its replies name are mapped where they go back: the
// connection's own map (in process), or its socket's, which every channel shares.
#include <memory>
#include <string>

#include "linkwire/Message.h"
#include "linkwire/MessageSink.h"

namespace veyra {

class BlockMap;

class Transport {
 public:
  virtual ~Transport() = default;
  // Throws std::runtime_error when the connection is gone.
  virtual void Send(wire::Message message) = 0;
  // Ends the connection; later Sends throw. Idempotent.
  virtual void Close() = 0;
  // The map of the blocks its replies name, which returns each block when its holders
  // let go. Lives as long as the transport. Thread-safe.
  virtual BlockMap& Blocks() = 0;
  // Whether a round trip costs enough (threads of two processes woken) that a sound
  // stream asks for its next blocks ahead of its caller.
  virtual bool AsksAhead() const { return false; }
};

// The transport VEYRA_LINK names: "inproc", "spawn" (when unset) or "socket:PATH".
std::string ConfiguredTransportName();
// Why a transport name is none this build offers, naming VEYRA_LINK and the values it
// accepts; empty for one it offers.
std::string TransportSettingError(const std::string& name);
// Opens a connection with the configured transport. Throws std::runtime_error with
// the reason when it cannot.
std::unique_ptr<Transport> OpenTransport(std::shared_ptr<wire::MessageSink> toClient);

}  // namespace veyra
