#pragma once
// The render server of the Rastel image editor. Its documents (.rzd) are opened
// through its file server. Thread-safe; every callback comes exactly once, on a
// link-client thread.
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include "linkwire/ConnectionStatus.h"
#include "veyra/FileServer.h"
#include "veyra/GenericServer.h"

namespace veyra {

class RastelServer : public GenericServer {
 public:
  using CreateCallback = boost::function<void(ConnectionStatus, boost::shared_ptr<RastelServer>)>;
  using FileServerCallback = boost::function<void(ConnectionStatus, boost::shared_ptr<FileServer>)>;

  // Creates the server object and reaches its render server. Any thread.
  static void CreateVeyraServer(CreateCallback callback);

  // The file server for Rastel documents. Any thread.
  virtual void GetFileServer(FileServerCallback callback) = 0;
};

}  // namespace veyra
