/*
 * Creates the typed server for one application and asks an existing one for its file server, both
 * answering through a callback.
 */
#include "veyra/SplicaServer.h"

#include "FileServerImpl.h"
#include "TypedServerImpl.h"

namespace veyra {

namespace ns = nuvcore::serialization;

void SplicaServer::CreateVeyraServer(CreateCallback callback, ServerConnectionType connectionType) {
  CreateTypedServer<TypedServerImpl<SplicaServer>, SplicaServer>("Splica", std::move(callback), connectionType);
}

void SplicaServer::CreateFileServerLink(boost::shared_ptr<SplicaServer> server, FileServerCallback callback) {
  // Both paths below use this one maker, but only a successful answer has a handle for it to read.
  auto make = [](const std::shared_ptr<Connection>& connection, const ns::Variant& answer) {
    return boost::shared_ptr<FileServer>(new FileServerImpl(connection, HandleInAnswer(answer)));
  };
  // Gives null for a null server as well as for another implementation; the callback then gets
  // kConnectionStatus_Failed from the callback pool.
  const auto* impl = dynamic_cast<const TypedServerImpl<SplicaServer>*>(server.get());
  if (!impl) {
    AnswerWithoutServer(Operation::CreateFileServerLink, ObjectCompletion<FileServer>(std::move(callback), {}, make),
                        kConnectionStatus_Failed);
    return;
  }
  // The call holds the server until it answers: callers may let it go at once.
  auto done = ObjectCompletion<FileServer>(std::move(callback), impl->Remote().GetConnection(), make);
  impl->Remote().Call(Operation::CreateFileServerLink, wire::kOpGetFileServer, impl->Remote().Body(),
                      [server, done = std::move(done)](Answer answer) { done(std::move(answer)); });
}

}  // namespace veyra
