#pragma once
// The render server of the Glimra photo application; opens its catalogs (.qmcat)
// through Connect and Server::OpenProject. Thread-safe; every callback comes exactly
// once, on a link-client thread.
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <utility>

#include "linkwire/ConnectionStatus.h"
#include "veyra/GenericServer.h"

namespace veyra {

class GlimraServer : public GenericServer {
 public:
  using CreateCallback = boost::function<void(ConnectionStatus, boost::shared_ptr<GlimraServer>)>;

  // Creates the server object and reaches its render server. Any thread.
  static void CreateVeyraServer(CreateCallback callback);

  using GenericServer::Connect;
  // Connect with the type the server was created with. Any thread.
  void Connect(ConnectCallback callback) { Connect(std::move(callback), kServerConnectionType_AsCreated); }
};

}  // namespace veyra
