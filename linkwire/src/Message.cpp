#include "linkwire/Message.h"

#include <algorithm>
#include <boost/any.hpp>
#include <new>
#include <stdexcept>

#include "nuvcore/serialization/Readers.h"

namespace veyra::wire {

namespace ns = nuvcore::serialization;

ns::JSONLimits MessageJSONLimits(std::size_t textBytes) {
  ns::JSONLimits limits;
  limits.maxDepth = kMaxMessageDepth;
  limits.maxEntries = kMaxMessageEntries;
  limits.maxValues = std::min(kMaxMessageValues, textBytes / kBytesPerMessageValue + kMessageValueAllowance);
  return limits;
}

std::string EncodeMessage(const Message& message) {
  const ns::Variant envelope = ns::MakeObject();
  ns::AddToObject(envelope, u8"id", ns::MakeUInt(message.callID));
  ns::AddToObject(envelope, u8"op", ns::MakeText(std::string_view(message.op)));
  ns::AddToObject(envelope, u8"body", message.body ? message.body : ns::MakeObject());
  ns::AddToObject(envelope, u8"fds", ns::MakeUInt(message.descriptors.size()));
  std::string text;
  try {
    text = ns::GetJSONStdString(envelope);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& error) {
    throw EncodeError("link message " + message.op + ": cannot be encoded: " + error.what());
  }
  // Refused here rather than by the receiver, which would end the connection for it.
  if (const auto beyond = ns::BeyondJSONLimits(envelope, MessageJSONLimits(text.size())))
    throw EncodeError("link message " + message.op + ": its receiver would refuse it: " + *beyond);
  return text;
}

Message DecodeMessage(std::string_view text, std::vector<int> descriptors) {
  try {
    const ns::Variant envelope = ns::JSONParse(text, MessageJSONLimits(text.size()));
    Message message;
    message.callID = ns::GetIntegerInObject<std::uint64_t>(envelope, u8"id");
    message.op = nuvcore::utility::ToStdString(nuvcore::utility::View(ns::GetUTF8TextInObject(envelope, u8"op")));
    message.body = ns::GetObjectInObject(envelope, u8"body");
    if (ns::GetIntegerInObject<std::uint64_t>(envelope, u8"fds") != descriptors.size())
      throw std::invalid_argument("link message: descriptor count does not match");
    message.descriptors = std::move(descriptors);
    return message;
  } catch (const boost::bad_any_cast&) {
    throw std::invalid_argument("link message: malformed envelope");
  }
}

}  // namespace veyra::wire
