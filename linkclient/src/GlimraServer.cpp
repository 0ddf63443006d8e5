/*
 * Creates Glimra servers over a local connection, with the typed server template itself as their
 * implementation.
 */
#include "veyra/GlimraServer.h"

#include "TypedServerImpl.h"

namespace veyra {

void GlimraServer::CreateVeyraServer(CreateCallback callback) {
  CreateTypedServer<TypedServerImpl<GlimraServer>, GlimraServer>("Glimra", std::move(callback), kServerConnectionType_Local);
}

}  // namespace veyra
