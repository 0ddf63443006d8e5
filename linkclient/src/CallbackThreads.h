#pragma once
// The link-client threads on which every callback runs. The pool grows by a thread
// whenever a callback is queued and no thread is idle (callbacks may block on gates
// that later callbacks open), up to kMaxCallbackThreads; idle threads above
// kKeptCallbackThreads leave after two seconds. What a callback throws is traced
// (category "VeyraLink").
#include <cstddef>

#include "linkwire/WorkerPool.h"

namespace veyra {

inline constexpr std::size_t kKeptCallbackThreads = 2;
inline constexpr std::size_t kMaxCallbackThreads = 64;

// The process-wide pool, made on first use. Any thread.
wire::WorkerPool& CallbackThreads();

}  // namespace veyra
