#pragma once
// The render server of the Vitrel application. Opens only Vitrel link projects
// (.vtp, .vtpx) and remote assets.
// Thread-safe; every callback comes exactly once, on a link-client thread.
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include "linkwire/ConnectionStatus.h"
#include "veyra/GenericServer.h"
#include "veyra/ServerConnectionType.h"

namespace veyra {

class VitrelServer : public GenericServer {
 public:
  using CreateCallback = boost::function<void(ConnectionStatus, boost::shared_ptr<VitrelServer>)>;

  // Creates the server object and reaches its render server (transport chosen by
  // VEYRA_LINK, in-process by default); connectionType 0 or 1. Any thread.
  static void CreateVeyraServer(CreateCallback callback, ServerConnectionType connectionType);
};

}  // namespace veyra
