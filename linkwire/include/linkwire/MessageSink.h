#pragma once
// Where one side of a connection hands the other side's messages. Deliver is
// thread-safe and never blocks for long: a receiver queues work and returns. A
// transport's Deliver throws wire::EncodeError, having carried nothing, for a message
// it cannot encode; the connection stays open, so the sender can answer another way.
#include <string>

#include "linkwire/Message.h"

namespace veyra::wire {

class MessageSink {
 public:
  virtual ~MessageSink() = default;
  virtual void Deliver(Message message) = 0;
  // The connection broke (a message could not be carried); the receiver ends what
  // waits on it. Thread-safe.
  virtual void Fail(const std::string& reason) { (void)reason; }
};

}  // namespace veyra::wire
