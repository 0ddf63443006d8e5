#pragma once
// Handlers of the operations made on a server, a session and a file server: the
// opening Hello, Connect, GetFileServer, OpenProject, OpenUbiqaAsset and OpenFile.
// Each runs on an engine thread; see CallContext for the error channel.
#include "Call.h"
#include "CallContext.h"
#include "CallReply.h"

namespace veyra::renderserver {

CallReply HandleHello(CallContext& context, const Call& call);
CallReply HandleConnect(CallContext& context, const Call& call);
CallReply HandleGetFileServer(CallContext& context, const Call& call);
CallReply HandleOpenProject(CallContext& context, const Call& call);
CallReply HandleOpenUbiqaAsset(CallContext& context, const Call& call);
CallReply HandleOpenFile(CallContext& context, const Call& call);

}  // namespace veyra::renderserver
