/*
 * Binds a file server to its server-side handle; the remote object it holds ends calls in flight
 * and releases the handle on destruction.
 */
#pragma once
// The client's file server. Thread-safe.
#include "RemoteObject.h"
#include "veyra/FileServer.h"

namespace veyra {

class FileServerImpl : public FileServer {
 public:
  FileServerImpl(std::shared_ptr<Connection> connection, std::uint64_t handle) : mRemote(std::move(connection), handle) {}
  void OpenFile(OpenFileCallback callback, const nuvcore::filesupport::File& file) override;

 private:
  RemoteObject mRemote;
};

}  // namespace veyra
