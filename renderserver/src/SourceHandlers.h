#pragma once
// Handlers of the operations made on a source: GetVideoRenderer, GetAudioRenderer,
// RenderXMP, DoesSourceContainLink and SendRequest. The faults of the source's project
// apply to each. Each runs on an engine thread; see CallContext for the error channel.
#include "Call.h"
#include "CallContext.h"
#include "CallReply.h"

namespace veyra::renderserver {

CallReply HandleGetVideoRenderer(CallContext& context, const Call& call);
CallReply HandleGetAudioRenderer(CallContext& context, const Call& call);
CallReply HandleRenderXMP(CallContext& context, const Call& call);
CallReply HandleDoesSourceContainLink(CallContext& context, const Call& call);
CallReply HandleSendRequest(CallContext& context, const Call& call);

}  // namespace veyra::renderserver
