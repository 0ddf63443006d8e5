/*
 * Tracks the connections of the process and implements the LinkClient calls on top of them, the
 * callback threads and the servers. RegisterConnection adds to a lazily built registry, and
 * shutdown closes what is still alive before it stops the servers. The same registry keeps the
 * reason of the last failed connection, which the next successful registration clears.
 */
#include "veyra/LinkClient.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "CallAccounting.h"
#include "CallbackThreads.h"
#include "ClientRegistry.h"
#include "Connection.h"
#include "FailureReasonScope.h"
#include "LinkServers.h"
#include "Transport.h"

namespace veyra {
namespace {

class Registry {
 public:
  Registry() {
    // These must outlive this registry, whose destruction still posts callbacks.
    CallbackThreads();
    InitializeCallAccounting();
    InitializeServerState();
  }
  ~Registry() { CloseAll(); }

  void Add(const std::shared_ptr<Connection>& connection) {
    std::lock_guard lock(mMutex);
    // Connections are never removed when they end, so each addition sweeps out the dead ones and
    // keeps the list from growing without bound.
    std::erase_if(mConnections, [](const std::weak_ptr<Connection>& weak) { return weak.expired(); });
    mConnections.push_back(connection);
    mLastFailure.clear();
  }

  void RecordFailure(const std::string& reason) {
    std::lock_guard lock(mMutex);
    mLastFailure = reason;
  }

  std::string LastFailure() {
    std::lock_guard lock(mMutex);
    return mLastFailure;
  }

  // Reached from an explicit shutdown and again from the destructor. The second pass closes only
  // connections added since, because the first took the list.
  void CloseAll() {
    std::vector<std::weak_ptr<Connection>> connections;
    {
      std::lock_guard lock(mMutex);
      // Swapped out so that Close runs without the mutex and may lead back into this registry.
      connections.swap(mConnections);
    }
    for (const auto& weak : connections)
      if (const auto connection = weak.lock()) connection->Close(kConnectionStatus_ClientShutDown);
    // Comes after the loop, so that connections are closed with kConnectionStatus_ClientShutDown
    // before their servers are stopped.
    ShutdownServers();
  }

 private:
  std::mutex mMutex;
  std::vector<std::weak_ptr<Connection>> mConnections;
  std::string mLastFailure;
};

Registry& GetRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

void RegisterConnection(const std::shared_ptr<Connection>& connection) { GetRegistry().Add(connection); }

void RecordConnectionFailure(const std::string& reason) { GetRegistry().RecordFailure(reason); }

void ShutdownAllConnections() { GetRegistry().CloseAll(); }

void LinkClient::Shutdown() { ShutdownAllConnections(); }

void LinkClient::WaitForIdle() { CallbackThreads().WaitForIdle(); }

bool LinkClient::IsLinkClientThread() { return CallbackThreads().IsPoolThread(); }

std::string LinkClient::TransportName() { return ConfiguredTransportName(); }

// The qualifier is needed: inside the class the bare name finds this member, which takes no
// argument.
std::string LinkClient::TransportSettingError() { return veyra::TransportSettingError(ConfiguredTransportName()); }

int LinkClient::ServerProcessID() { return static_cast<int>(SpawnedServerProcess()); }

void LinkClient::SetRestartLimits(const RestartLimits& limits) { SetSpawnedServerRestartLimits(limits); }

std::string LinkClient::LastConnectionError() { return GetRegistry().LastFailure(); }

std::string LinkClient::CallFailureReason() { return FailureReasonScope::Current(); }

}  // namespace veyra
