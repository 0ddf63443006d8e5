#pragma once
// The render servers of the process, as the link client sees them through every
// transport: the state that lives as long as the process, and the end of every server
// the link started or reaches. Thread-safe.
#include <string>
#include <sys/types.h>

#include "veyra/LinkClient.h"

namespace veyra {

// Makes the process-wide state of the transports (the in-process engine's slot, the
// socket links, the spawned server), so that it outlives whoever calls this first from
// a constructor (static destruction runs in reverse).
void InitializeServerState();
// Stops the in-process engine, ends every socket link (joining its reader) and stops
// the spawned server process (LinkClient::Shutdown, and when the link client's statics go).
void ShutdownServers();
// The server at `path` closed its socket link without being asked: when it is the
// spawned server and its process is gone, it is reaped and its socket removed.
void NoticeServerLost(const std::string& path);
// The spawned server's process id, or 0 when none runs.
pid_t SpawnedServerProcess();
// The limits on restarting a spawned server that keeps dying.
void SetSpawnedServerRestartLimits(const RestartLimits& limits);

}  // namespace veyra
