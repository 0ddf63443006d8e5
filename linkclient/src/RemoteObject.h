#pragma once
// What every client object holds: its connection, the handle of its server-side
// counterpart and a token naming its calls. Destroying it ends its calls in flight
// with kConnectionStatus_ObjectDestroyed and releases the server-side object.
// Thread-safe.
#include <cstdint>
#include <memory>
#include <string_view>

#include "Answer.h"
#include "Connection.h"
#include "linkwire/Operation.h"
#include "linkwire/Operations.h"

namespace veyra {

class RemoteObject {
 public:
  RemoteObject(std::shared_ptr<Connection> connection, std::uint64_t handle);
  ~RemoteObject();
  RemoteObject(const RemoteObject&) = delete;
  RemoteObject& operator=(const RemoteObject&) = delete;

  // A call of this object: the request, its handle set to this object's, counted and
  // faulted under `counted` (the client operation that makes the call); see
  // Connection::Call. Any thread.
  template <class Op>
  std::uint64_t Call(typename Op::Request request, Completion done, Operation counted = Op::kOperation) const {
    request.handle = mHandle;
    return mConnection->Call<Op>(mToken, request, std::move(done), counted);
  }

  const std::shared_ptr<Connection>& GetConnection() const { return mConnection; }
  std::uint64_t Handle() const { return mHandle; }
  std::uint64_t Token() const { return mToken; }

 private:
  std::shared_ptr<Connection> mConnection;
  std::uint64_t mHandle;
  std::uint64_t mToken;
};

}  // namespace veyra
