#pragma once
// The base of a concrete message class T:
//
//   class ClipChanged : public Zyl::MessageImpl<ClipChanged> { ... copyable members ... };
//
// T's identifier is HashMessageTypeNameToMessageID(typeid(T).name()), computed on first
// use and kept for the process. Clone copies T into memory from Zyl::Allocator.
#include <typeinfo>

#include "Zyl/Allocated.h"
#include "Zyl/Message.h"

namespace Zyl {

template <class T>
class MessageImpl : public Message, public Allocated<T> {
 public:
  // Any thread; the first call computes the identifier.
  static MessageID GetStaticMessageID() {
    static const MessageID id = HashMessageTypeNameToMessageID(typeid(T).name());
    return id;
  }
  Message* Clone() const override { return new T(static_cast<const T&>(*this)); }

 protected:
  MessageImpl() : Message(GetStaticMessageID()) {}
  MessageImpl(const MessageImpl&) = default;
  MessageImpl& operator=(const MessageImpl&) = default;
};

// The message as a T when its identifier is T's; null otherwise.
template <class T>
const T* MessageCast(const Message& message) {
  if (message.GetMessageID() != T::GetStaticMessageID()) return nullptr;
  return static_cast<const T*>(&message);
}

}  // namespace Zyl
