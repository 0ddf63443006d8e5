#pragma once
// Where one side of a connection hands the other side's messages. Deliver is
// thread-safe and never blocks for long: a receiver queues work and returns.
#include "veyra/wire/Message.h"

namespace veyra::wire {

class MessageSink {
 public:
  virtual ~MessageSink() = default;
  virtual void Deliver(Message message) = 0;
};

}  // namespace veyra::wire
