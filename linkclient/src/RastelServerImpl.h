#pragma once
// The client side of a Rastel server, with its file server. Thread-safe.
#include "TypedServerImpl.h"
#include "veyra/RastelServer.h"

namespace veyra {

class RastelServerImpl : public TypedServerImpl<RastelServer> {
 public:
  using TypedServerImpl<RastelServer>::TypedServerImpl;
  void GetFileServer(FileServerCallback callback) override;
};

}  // namespace veyra
