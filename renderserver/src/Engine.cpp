#include "Engine.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "EngineConnection.h"
#include "Pixa/FrameCacheBudget.h"
#include "mediareader/MediaReader.h"
#include "nuvcore/threads/UsableProcessors.h"
#include "renderserver/RenderServer.h"

namespace veyra::renderserver {

namespace {

// The client's end of a connection: hands messages in, closes the connection when dropped.
class ConnectionFront : public wire::MessageSink {
 public:
  explicit ConnectionFront(std::shared_ptr<EngineConnection> connection) : mConnection(std::move(connection)) {}
  ~ConnectionFront() override { mConnection->Close(); }
  void Deliver(wire::Message message) override { mConnection->Receive(std::move(message)); }

 private:
  std::shared_ptr<EngineConnection> mConnection;
};

// The bytes a connection's client may hold lent, when the limits leave it open: half
// the memory this process may use.
ConnectionLimits Definite(ConnectionLimits limits) {
  if (limits.lentBytes == 0) {
    const std::uint64_t memory = Pixa::FrameCacheBudget::FromEnvironment().memoryBytes;
    limits.lentBytes = static_cast<std::size_t>(std::min<std::uint64_t>(memory / 2, std::numeric_limits<std::size_t>::max()));
  }
  return limits;
}

// Half the processors the process may use (its affinity and cgroup quota), leaving the
// rest to the hosts it serves and the threads that read their sockets; 2 to 8.
std::size_t WorkerCount() { return std::clamp<std::size_t>(nuvcore::threads::UsableProcessors() / 2, 2, 8); }

}  // namespace

Engine::Engine(ConnectionLimits limits)
    : mLimits(Definite(limits)),
      mWorkers({.keptThreads = WorkerCount(),
                .maxThreads = WorkerCount(),
                .traceCategory = "VeyraRenderServer",
                .thrownText = "a task threw: "}) {}

Engine::~Engine() { Shutdown(); }

std::shared_ptr<wire::WorkLane> Engine::LaneFor(const xlane::BlockPool* socketBlocks) {
  const auto make = [weak = weak_from_this()] {
    return std::make_shared<wire::WorkLane>(
        [weak](std::function<void()> task) {
          const auto engine = weak.lock();
          if (!engine) return false;
          engine->Workers().Post(std::move(task));
          return true;
        },
        2 * WorkerCount());
  };
  if (!socketBlocks) return make();
  std::lock_guard lock(mMutex);
  std::erase_if(mLanes, [](const auto& entry) { return entry.second.expired(); });
  std::weak_ptr<wire::WorkLane>& slot = mLanes[socketBlocks];
  auto lane = slot.lock();
  if (!lane) {
    lane = make();
    slot = lane;
  }
  return lane;
}

std::shared_ptr<wire::MessageSink> Engine::Open(std::shared_ptr<wire::MessageSink> toClient, std::shared_ptr<xlane::BlockPool> blocks) {
  auto lane = LaneFor(blocks.get());
  auto connection =
      EngineConnection::Create(weak_from_this(), std::move(toClient), std::move(blocks), mIdleBlocks, mLimits, std::move(lane));
  {
    std::lock_guard lock(mMutex);
    std::erase_if(mConnections, [](const std::weak_ptr<EngineConnection>& weak) { return weak.expired(); });
    mConnections.push_back(connection);
  }
  return std::make_shared<ConnectionFront>(std::move(connection));
}

void Engine::Shutdown() {
  std::vector<std::weak_ptr<EngineConnection>> connections;
  {
    std::lock_guard lock(mMutex);
    connections.swap(mConnections);
  }
  for (const auto& weak : connections)
    if (const auto connection = weak.lock()) connection->Close();
  mWorkers.Stop();
}

std::shared_ptr<wire::ServerEngine> CreateEngine(ConnectionLimits limits) { return std::make_shared<Engine>(limits); }

void TraceMediaLibraryMessages() { mediareader::SendFfmpegMessagesToTrace(); }

void RegisterInProcessRenderServer() {
  static const std::shared_ptr<wire::ServerEngine> engine = [] {
    auto created = CreateEngine();
    wire::RegisterInProcessEngine(created);
    return created;
  }();
}

namespace {

// Loading the library installs the engine, so the link client finds it without help.
const bool kRegistered = (RegisterInProcessRenderServer(), true);

}  // namespace

}  // namespace veyra::renderserver
