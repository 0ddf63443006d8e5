/*
 * Creates Rastel servers over a local connection and fetches their file server with a remote call.
 */
#include "RastelServerImpl.h"

#include "FileServerImpl.h"

namespace veyra {

void RastelServer::CreateVeyraServer(CreateCallback callback) {
  CreateTypedServer<RastelServerImpl, RastelServer>("Rastel", std::move(callback), kServerConnectionType_Local);
}

void RastelServerImpl::GetFileServer(FileServerCallback callback) {
  Remote().Call<wire::GetFileServer>({}, KeepingAlive(ObjectCompletion<wire::CreatedReply>(
                                             std::move(callback), Remote().GetConnection(),
                                             [](const std::shared_ptr<Connection>& connection, const wire::CreatedReply& reply) {
                                               // The new object shares this server's connection and
                                               // addresses its server-side counterpart by the
                                               // handle from the reply.
                                               return boost::shared_ptr<FileServer>(new FileServerImpl(connection, reply.handle));
                                             })));
}

}  // namespace veyra
