#pragma once
// What an operation handler may use of the connection it serves: the engine's project
// store, blocks lent from the connection's pool, its object table, and progress events
// to the client. Handlers throw (std::exception with context) for malformed requests and
// failed system calls; the connection turns that into a failure answer.
#include <cstdint>
#include <string>
#include <vector>

#include "EngineObjects.h"
#include "ProjectStore.h"
#include "linkwire/BlockPool.h"

namespace veyra::renderserver {

class CallContext {
 public:
  virtual ~CallContext() = default;
  virtual ProjectStore& Store() = 0;
  // A block of at least `bytes` lent to this connection (BlockPool::Lend).
  virtual xlane::BlockLoan LendBlock(std::size_t bytes) = 0;
  // Adds an object to the connection and answers its handle. Thread-safe.
  virtual std::uint64_t AddObject(EngineObject object) = 0;
  // Sends a progress event for a session; dropped when it cannot be sent.
  virtual void SendProgress(std::uint64_t session, const std::string& text, double fraction,
                            const std::vector<std::string>& arguments) = 0;
};

}  // namespace veyra::renderserver
