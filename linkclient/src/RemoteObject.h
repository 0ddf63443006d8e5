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

namespace veyra {

class RemoteObject {
 public:
  RemoteObject(std::shared_ptr<Connection> connection, std::uint64_t handle);
  ~RemoteObject();
  RemoteObject(const RemoteObject&) = delete;
  RemoteObject& operator=(const RemoteObject&) = delete;

  // A request body naming this object.
  nuvcore::serialization::Variant Body() const;
  // A call on this object; see Connection::Call. Any thread.
  std::uint64_t Call(Operation operation, std::string_view op, nuvcore::serialization::Variant body, Completion done,
                     std::string_view requestName = {}) const;

  const std::shared_ptr<Connection>& GetConnection() const { return mConnection; }
  std::uint64_t Handle() const { return mHandle; }
  std::uint64_t Token() const { return mToken; }

 private:
  std::shared_ptr<Connection> mConnection;
  std::uint64_t mHandle;
  std::uint64_t mToken;
};

}  // namespace veyra
