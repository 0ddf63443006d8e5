#include "veyra/SplicaServer.h"

#include "FileServerImpl.h"
#include "TypedServerImpl.h"

namespace veyra {

void SplicaServer::CreateVeyraServer(CreateCallback callback, ServerConnectionType connectionType) {
  CreateTypedServer<TypedServerImpl<SplicaServer>, SplicaServer>("Splica", std::move(callback), connectionType);
}

void SplicaServer::CreateFileServerLink(boost::shared_ptr<SplicaServer> server, FileServerCallback callback) {
  auto make = [](const std::shared_ptr<Connection>& connection, const wire::CreatedReply& reply) {
    return boost::shared_ptr<FileServer>(new FileServerImpl(connection, reply.handle));
  };
  const auto* impl = dynamic_cast<const TypedServerImpl<SplicaServer>*>(server.get());
  if (!impl) {
    AnswerWithoutServer(Operation::CreateFileServerLink, ObjectCompletion<wire::CreatedReply>(std::move(callback), {}, make),
                        kConnectionStatus_Failed);
    return;
  }
  // The call holds the server until it answers: callers may let it go at once.
  // Sent as GetFileServer; counted, and faulted on this side, as CreateFileServerLink.
  auto done = ObjectCompletion<wire::CreatedReply>(std::move(callback), impl->Remote().GetConnection(), make);
  impl->Remote().Call<wire::GetFileServer>({}, [server, done = std::move(done)](Answer answer) { done(std::move(answer)); },
                                           Operation::CreateFileServerLink);
}

}  // namespace veyra
