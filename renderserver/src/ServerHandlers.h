#pragma once
// Handlers of the operations made on a server, a session and a file server: the
// opening Hello, Connect, GetFileServer, OpenProject, OpenUbiqaAsset and OpenFile.
// Each runs on an engine thread; see CallContext for the error channel.
#include "AcceptedCall.h"
#include "CallContext.h"
#include "CallReply.h"
#include "linkwire/MessageBodies.h"

namespace veyra::renderserver {

CallReply HandleHello(CallContext& context, NoObject, const wire::HelloRequest& request);
CallReply HandleConnect(CallContext& context, const std::shared_ptr<ServerObject>& server, const wire::ConnectRequest& request);
CallReply HandleGetFileServer(CallContext& context, const std::shared_ptr<ServerObject>& server, const wire::HandleRequest& request);
CallReply HandleOpenProject(CallContext& context, const std::shared_ptr<SessionObject>& session, const wire::PathRequest& request);
CallReply HandleOpenUbiqaAsset(CallContext& context, const std::shared_ptr<SessionObject>& session,
                               const wire::OpenUbiqaAssetRequest& request);
CallReply HandleOpenFile(CallContext& context, const std::shared_ptr<FileServerObject>& fileServer, const wire::PathRequest& request);

}  // namespace veyra::renderserver
