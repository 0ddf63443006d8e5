#pragma once
// The reference render server engine. Loading libveyrarenderserver.so installs the
// engine as the link client's in-process server; programs and tests that link the
// library can also install it explicitly. Thread-safe.
#include <cstddef>
#include <memory>

#include "linkwire/ServerEngine.h"

namespace veyra::renderserver {

// What one connection (one client object's channel, or an in-process connection) may
// hold of an engine at once. A call beyond a bound answers
// kConnectionStatus_OutOfResources with the reason, also in a trace line, so that a
// heavy client can back off (its frame cache gives back frames, it asks for less at
// once); docs/link-protocol.md states the numbers. Tests set small ones.
struct ConnectionLimits {
  // Calls received and not answered yet.
  std::size_t callsInFlight = 256;
  // Blocks lent to the client (or being filled for it) and not given back: twice the
  // frames a host's frame cache keeps.
  std::size_t lentBlocks = 16384;
  // Their bytes; 0: half the memory the server process may use (its cgroup's limit or
  // physical memory), twice what a host's frame cache keeps by default.
  std::size_t lentBytes = 0;
};

// A new engine (its threads start with its first connection).
std::shared_ptr<wire::ServerEngine> CreateEngine(ConnectionLimits limits = {});
// Installs a process-wide engine as the in-process server (once; later calls keep it).
void RegisterInProcessRenderServer();
// For the render server's own process: the media libraries' messages go to its trace
// (level 3) instead of standard error. Not for a host that runs the engine in process.
void TraceMediaLibraryMessages();

}  // namespace veyra::renderserver
