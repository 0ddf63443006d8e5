#pragma once
// The in-process transport: messages go to and come from a render server engine that
// runs on its own threads in this process. Every message is encoded to its wire text
// and decoded again on the way, so nothing but serialisable data crosses. Thread-safe.
#include <memory>
#include <mutex>

#include "BlockMap.h"
#include "Transport.h"
#include "linkwire/ServerEngine.h"
#include "xlane/IdleBlockRelease.h"

namespace veyra {

class InProcessTransport : public Transport {
 public:
  // Opens a connection on the registered engine (loading libveyrarenderserver.so when
  // none is registered). Throws std::runtime_error when there is no engine.
  static std::unique_ptr<InProcessTransport> Open(std::shared_ptr<wire::MessageSink> toClient);

  // Makes the process-wide state this transport uses (the engine's slot and whether
  // its library was loaded), for InitializeServerState.
  static void InitializeState();
  // Stops the registered engine, if one runs.
  static void ShutdownEngine();

  // Blocks go back on the connection, and so does the release of idle blocks when the
  // host lets go of its cached frames (after the returns of those frames, in order, so
  // that the server finds their blocks idle).
  explicit InProcessTransport(std::shared_ptr<wire::MessageSink> toServer);
  void Send(wire::Message message) override;
  void Close() override;
  BlockMap& Blocks() override { return mBlocks; }

 private:
  std::mutex mMutex;
  std::shared_ptr<wire::MessageSink> mToServer;
  BlockMap mBlocks;
  xlane::IdleBlockRelease::Subscription mIdleRelease;
};

}  // namespace veyra
