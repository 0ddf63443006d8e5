/*
 * Configures the link client's single callback pool and lends it out by reference.
 */
#include "CallbackThreads.h"

namespace veyra {

wire::WorkerPool& CallbackThreads() {
  // Racing first calls still construct it once; it is destroyed during static destruction.
  static wire::WorkerPool pool({.keptThreads = kKeptCallbackThreads,
                                .maxThreads = kMaxCallbackThreads,
                                .idleExit = std::chrono::seconds(2),
                                .traceCategory = "VeyraLink",
                                .thrownText = "a link-client callback threw: "});
  return pool;
}

}  // namespace veyra
