#pragma once
// What every typed server (Vitrel, Splica, Rastel, Glimra) offers: connecting to its
// render server session. Thread-safe; the callback comes exactly once, on a
// link-client thread, also on failure. A typed server stays alive until its calls
// have answered, so a caller may ask it for a session or a file server and let it go.
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include "linkwire/ConnectionStatus.h"
#include "veyra/Server.h"
#include "veyra/ServerConnectionType.h"

namespace veyra {

class GenericServer {
 public:
  using ConnectCallback = boost::function<void(ConnectionStatus, boost::shared_ptr<Server>)>;

  virtual ~GenericServer() = default;

  // Opens a session on the render server; connectionType -1 keeps the type the server
  // was created with. Each call makes a new session. Any thread.
  virtual void Connect(ConnectCallback callback, ServerConnectionType connectionType) = 0;

  // The application this server renders for: "Vitrel", "Splica", "Rastel" or "Glimra".
  virtual const char* GetApplicationName() const = 0;
};

}  // namespace veyra
