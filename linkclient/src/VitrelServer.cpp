/*
 * Instantiates the common typed-server creation for VitrelServer under the name "Vitrel", moving
 * the callback into it.
 */
#include "veyra/VitrelServer.h"

#include "TypedServerImpl.h"

namespace veyra {

void VitrelServer::CreateVeyraServer(CreateCallback callback, ServerConnectionType connectionType) {
  CreateTypedServer<TypedServerImpl<VitrelServer>, VitrelServer>("Vitrel", std::move(callback), connectionType);
}

}  // namespace veyra
