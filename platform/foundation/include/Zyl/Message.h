#pragma once
// The base of host messages. A message carries its 32-bit type identifier, the hash of
// its class's decorated run-time type name (MessageImpl computes it once per class).
// Virtual operations in slot order: the deleting destructor, then Clone.
// A message object is used by one thread at a time; posting clones it.
#include <cstdint>
#include <string_view>

namespace Zyl {

using MessageID = std::uint32_t;

// The message type identifier of a type name: 32-bit FNV-1a over the name's bytes.
// Pure; any thread.
MessageID HashMessageTypeNameToMessageID(std::string_view typeName);

class Message {
 public:
  virtual ~Message() = default;
  // A copy of the whole message in memory from Zyl::Allocator; the caller owns it and
  // deletes it through this base.
  virtual Message* Clone() const = 0;

  MessageID GetMessageID() const { return mMessageID; }

 protected:
  explicit Message(MessageID messageID) : mMessageID(messageID) {}
  Message(const Message&) = default;
  Message& operator=(const Message&) = default;

 private:
  MessageID mMessageID;
};

}  // namespace Zyl
