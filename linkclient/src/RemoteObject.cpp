/*
 * Ties a handle to a connection and an owner token, and on destruction fails the token's calls
 * before releasing the handle.
 */
#include "RemoteObject.h"

namespace veyra {

RemoteObject::RemoteObject(std::shared_ptr<Connection> connection, std::uint64_t handle)
    : mConnection(std::move(connection)), mHandle(handle), mToken(mConnection->NewOwnerToken()) {}

RemoteObject::~RemoteObject() {
  mConnection->FailOwner(mToken, kConnectionStatus_ObjectDestroyed);
  // Handle 0 names no server-side object, so nothing is released.
  if (mHandle != 0) mConnection->Send<wire::Release>({mHandle});
}

}  // namespace veyra
