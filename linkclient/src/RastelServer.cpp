/*
 * Creates Rastel servers over a local connection and asks them for their file server.
 */
#include "RastelServerImpl.h"

#include "FileServerImpl.h"

namespace veyra {

namespace ns = nuvcore::serialization;

void RastelServer::CreateVeyraServer(CreateCallback callback) {
  CreateTypedServer<RastelServerImpl, RastelServer>("Rastel", std::move(callback), kServerConnectionType_Local);
}

void RastelServerImpl::GetFileServer(FileServerCallback callback) {
  // The request needs no arguments beyond the handle. The new file server shares this server's
  // connection but has its own handle, taken from the answer, so each is released separately.
  Remote().Call(Operation::GetFileServer, wire::kOpGetFileServer, Remote().Body(),
                KeepingAlive(ObjectCompletion<FileServer>(
                    std::move(callback), Remote().GetConnection(),
                    [](const std::shared_ptr<Connection>& connection, const ns::Variant& answer) {
                      return boost::shared_ptr<FileServer>(new FileServerImpl(connection, HandleInAnswer(answer)));
                    })));
}

}  // namespace veyra
