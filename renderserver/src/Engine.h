#pragma once
// The render server engine: opens connections, runs their work on its threads and
// reads projects through one shared store. Thread-safe.
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "ProjectStore.h"
#include "linkwire/IdleBlockBudget.h"
#include "linkwire/ServerEngine.h"
#include "linkwire/WorkLane.h"
#include "linkwire/WorkerPool.h"
#include "renderserver/RenderServer.h"

namespace veyra::renderserver {

class EngineConnection;

class Engine : public wire::ServerEngine, public std::enable_shared_from_this<Engine> {
 public:
  explicit Engine(ConnectionLimits limits = {});
  ~Engine() override;

  std::shared_ptr<wire::MessageSink> Open(std::shared_ptr<wire::MessageSink> toClient,
                                          std::shared_ptr<xlane::BlockPool> blocks = nullptr) override;
  void Shutdown() override;

  // The engine's worker threads: a fixed number, started as calls come, that never
  // leave until the engine stops; what a task throws is traced.
  wire::WorkerPool& Workers() { return mWorkers; }
  ProjectStore& Store() { return mStore; }
  // The bound on idle blocks that the pools of the connections without a socket's pool
  // share (the in-process link's): one per engine.
  const std::shared_ptr<xlane::IdleBlockBudget>& IdleBlocks() const { return mIdleBlocks; }

 private:
  // Every connection's, lentBytes made definite.
  const ConnectionLimits mLimits;
  wire::WorkerPool mWorkers;
  ProjectStore mStore;
  const std::shared_ptr<xlane::IdleBlockBudget> mIdleBlocks = std::make_shared<xlane::IdleBlockBudget>();
  // The lane of the client a connection belongs to: one per block pool a socket shares
  // (every channel of it), or a new one for a connection on its own. A lane keeps at
  // most twice the workers' number of its calls in the workers' queue: one host's calls
  // never wait behind more of another's, and a host alone keeps every worker busy with
  // room to spare. Locks mMutex.
  std::shared_ptr<wire::WorkLane> LaneFor(const xlane::BlockPool* socketBlocks);

  std::mutex mMutex;
  std::vector<std::weak_ptr<EngineConnection>> mConnections;
  // A socket's lane lives while a connection of it does.
  std::map<const xlane::BlockPool*, std::weak_ptr<wire::WorkLane>> mLanes;
};

}  // namespace veyra::renderserver
