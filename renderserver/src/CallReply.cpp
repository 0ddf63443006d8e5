/*
 * Puts a new object's handle both in the reply body and in createdHandle, leaving status at 0 for
 * success.
 */
#include "CallReply.h"

#include "nuvcore/serialization/Readers.h"

namespace veyra::renderserver {

namespace ns = nuvcore::serialization;

CallReply CallReply::Created(std::uint64_t handle) {
  CallReply reply;
  reply.createdHandle = handle;
  reply.body = ns::MakeObject();
  ns::AddToObject(reply.body, u8"handle", ns::MakeUInt(handle));
  return reply;
}

}  // namespace veyra::renderserver
