#pragma once
// The client end of a connection to a render server. Send and Close are thread-safe;
// the server's messages arrive at the sink given to OpenTransport, on the server's
// threads.
#include <memory>
#include <string>
#include <sys/types.h>

#include "veyra/wire/Message.h"
#include "veyra/wire/MessageSink.h"

namespace veyra {

class Transport {
 public:
  virtual ~Transport() = default;
  // Throws std::runtime_error when the connection is gone.
  virtual void Send(wire::Message message) = 0;
  // Ends the connection; later Sends throw. Idempotent.
  virtual void Close() = 0;
};

// The transport VEYRA_LINK names: "inproc", "spawn" (when unset) or "socket:PATH".
std::string ConfiguredTransportName();
// Why a transport name is none this build offers, naming VEYRA_LINK and the values it
// accepts; empty for one it offers.
std::string TransportSettingError(const std::string& name);
// Opens a connection with the configured transport. Throws std::runtime_error with
// the reason when it cannot.
std::unique_ptr<Transport> OpenTransport(std::shared_ptr<wire::MessageSink> toClient);
// Makes the transports' process-wide state, so that it outlives whoever calls this
// first from a constructor (static destruction runs in reverse).
void InitializeTransportState();
// Makes the socket links' and the spawned server's process-wide state (called by
// InitializeTransportState).
void InitializeSocketState();
// Stops the in-process engine, if one runs.
void ShutdownInProcessServer();
// Stops the in-process engine, ends every socket link (joining its reader) and stops
// the spawned server process (LinkClient::Shutdown, and when the link client's statics go).
void ShutdownServers();
// The server at `path` closed its socket link without being asked: when it is the
// spawned server and its process is gone, it is reaped and its socket removed.
void NoticeServerLost(const std::string& path);
// The spawned server's process id, or 0 when none runs.
pid_t SpawnedServerProcess();

}  // namespace veyra
