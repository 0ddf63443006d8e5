#pragma once
// The render server of the Splica application. Opens only Splica link projects
// (.splx); Final Cut Pro 7 XML through CreateFileServerLink.
// Thread-safe; every callback comes exactly once, on a link-client thread.
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include "linkwire/ConnectionStatus.h"
#include "veyra/FileServer.h"
#include "veyra/GenericServer.h"
#include "veyra/ServerConnectionType.h"

namespace veyra {

class SplicaServer : public GenericServer {
 public:
  using CreateCallback = boost::function<void(ConnectionStatus, boost::shared_ptr<SplicaServer>)>;
  using FileServerCallback = boost::function<void(ConnectionStatus, boost::shared_ptr<FileServer>)>;

  // Creates the server object and reaches its render server (transport chosen by
  // VEYRA_LINK, in-process by default); connectionType 0 or 1. Any thread.
  static void CreateVeyraServer(CreateCallback callback, ServerConnectionType connectionType);

  // A file server on the given Splica server, for Final Cut Pro 7 XML files. An empty
  // server answers kConnectionStatus_Failed. Any thread.
  static void CreateFileServerLink(boost::shared_ptr<SplicaServer> server, FileServerCallback callback);
};

}  // namespace veyra
