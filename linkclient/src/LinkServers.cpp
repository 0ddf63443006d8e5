#include "LinkServers.h"

#include "InProcessTransport.h"
#include "SocketLinks.h"
#include "SpawnedServer.h"

namespace veyra {

void InitializeServerState() {
  InProcessTransport::InitializeState();
  SocketLinks::Instance();
  SpawnedServer::Instance();
}

void ShutdownServers() {
  InProcessTransport::ShutdownEngine();
  // The links end before the server, so that none takes the server's exit for a death.
  SocketLinks::Instance().CloseAll();
  SpawnedServer::Instance().Stop();
}

void NoticeServerLost(const std::string& path) { SpawnedServer::Instance().NoticeLost(path); }

pid_t SpawnedServerProcess() { return SpawnedServer::Instance().ProcessID(); }

void SetSpawnedServerRestartLimits(const RestartLimits& limits) { SpawnedServer::Instance().SetRestartLimits(limits); }

}  // namespace veyra
