#pragma once
// The render server engine: opens connections, runs their work on its threads and
// reads projects through one shared store. Thread-safe.
#include <memory>
#include <mutex>
#include <vector>

#include "ProjectStore.h"
#include "WorkQueue.h"
#include "veyra/wire/InProcessServer.h"

namespace veyra::renderserver {

class EngineConnection;

class Engine : public wire::InProcessServer, public std::enable_shared_from_this<Engine> {
 public:
  Engine();
  ~Engine() override;

  std::shared_ptr<wire::MessageSink> Open(std::shared_ptr<wire::MessageSink> toClient) override;
  void Shutdown() override;

  WorkQueue& Queue() { return mQueue; }
  ProjectStore& Store() { return mStore; }

 private:
  WorkQueue mQueue;
  ProjectStore mStore;
  std::mutex mMutex;
  std::vector<std::weak_ptr<EngineConnection>> mConnections;
};

}  // namespace veyra::renderserver
