#pragma once
// Where one side of a connection hands the other side's messages. Deliver is
// thread-safe and never blocks for long: a receiver queues work and returns. A
// transport's Deliver throws wire::EncodeError, having carried nothing, for a message
// it cannot encode (or NoRoomError, for one it has no room for now); the connection
// stays open, so the sender can answer another way.
#include <string>

#include "linkwire/Message.h"

namespace veyra::wire {

// Thrown by a transport's Deliver that has no room for a message now: its peer leaves
// too much unread, or what the message must keep (a block's descriptor) cannot be had.
// Nothing was carried and the connection stays open; a reply then answers its call
// with kConnectionStatus_OutOfResources, so that the caller can back off.
class NoRoomError : public EncodeError {
 public:
  using EncodeError::EncodeError;
};

class MessageSink {
 public:
  virtual ~MessageSink() = default;
  virtual void Deliver(Message message) = 0;
  // The connection broke (a message could not be carried); the receiver ends what
  // waits on it. Thread-safe.
  virtual void Fail(const std::string& reason) { (void)reason; }
};

}  // namespace veyra::wire
