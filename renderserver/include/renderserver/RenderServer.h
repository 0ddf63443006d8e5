#pragma once
// The reference render server engine. Loading libveyrarenderserver.so installs the
// engine as the link client's in-process server; programs and tests that link the
// library can also install it explicitly. Thread-safe.
#include <memory>

#include "linkwire/ServerEngine.h"

namespace veyra::renderserver {

// A new engine (its threads start with its first connection).
std::shared_ptr<wire::ServerEngine> CreateEngine();
// Installs a process-wide engine as the in-process server (once; later calls keep it).
void RegisterInProcessRenderServer();
// For the render server's own process: the media libraries' messages go to its trace
// (level 3) instead of standard error. Not for a host that runs the engine in process.
void TraceMediaLibraryMessages();

}  // namespace veyra::renderserver
