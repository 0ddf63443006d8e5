#include "RemoteObject.h"

#include "linkwire/Protocol.h"

namespace veyra {

namespace ns = nuvcore::serialization;

RemoteObject::RemoteObject(std::shared_ptr<Connection> connection, std::uint64_t handle)
    : mConnection(std::move(connection)), mHandle(handle), mToken(mConnection->NewOwnerToken()) {}

RemoteObject::~RemoteObject() {
  mConnection->FailOwner(mToken, kConnectionStatus_ObjectDestroyed);
  if (mHandle != 0) mConnection->SendOneWay(wire::kOpRelease, Body());
}

ns::Variant RemoteObject::Body() const {
  const ns::Variant body = ns::MakeObject();
  ns::AddToObject(body, u8"handle", ns::MakeUInt(mHandle));
  return body;
}

std::uint64_t RemoteObject::Call(Operation operation, std::string_view op, ns::Variant body, Completion done,
                                 std::string_view requestName) const {
  return mConnection->Call(operation, mToken, op, std::move(body), std::move(done), requestName);
}

}  // namespace veyra
