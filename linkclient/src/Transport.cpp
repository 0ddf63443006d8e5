#include "Transport.h"

#include <cstdlib>
#include <stdexcept>

#include "InProcessTransport.h"
#include "SocketTransport.h"
#include "SpawnedServer.h"

namespace veyra {
namespace {

constexpr std::string_view kSocketPrefix = "socket:";

std::unique_ptr<Transport> OpenSpawned(std::shared_ptr<wire::MessageSink> toClient) {
  const std::string path = SpawnedServer::Instance().Ensure();
  try {
    return SocketTransport::Open(path, toClient);
  } catch (const std::exception&) {
    // The server may have just died (its listening socket is gone before its process);
    // once it is gone, a new one is started.
    if (!SpawnedServer::Instance().WaitGone()) throw;
  }
  return SocketTransport::Open(SpawnedServer::Instance().Ensure(), std::move(toClient));
}

}  // namespace

std::string ConfiguredTransportName() {
  const char* name = std::getenv("VEYRA_LINK");
  return name && *name ? std::string(name) : std::string("spawn");
}

std::unique_ptr<Transport> OpenTransport(std::shared_ptr<wire::MessageSink> toClient) {
  const std::string name = ConfiguredTransportName();
  if (name == "inproc") return InProcessTransport::Open(std::move(toClient));
  if (name == "spawn") return OpenSpawned(std::move(toClient));
  if (name.rfind(kSocketPrefix, 0) == 0) return SocketTransport::Open(name.substr(kSocketPrefix.size()), std::move(toClient));
  // The one place that answers a VEYRA_LINK this build does not know.
  throw std::runtime_error("VEYRA_LINK=" + name + " is not a link transport (inproc, spawn or socket:PATH)");
}

void ShutdownServers() {
  ShutdownInProcessServer();
  SpawnedServer::Instance().Stop();
}

pid_t SpawnedServerProcess() { return SpawnedServer::Instance().ProcessID(); }

}  // namespace veyra
