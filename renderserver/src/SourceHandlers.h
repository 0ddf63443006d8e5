#pragma once
// Handlers of the operations made on a source: GetVideoRenderer, GetAudioRenderer,
// RenderXMP, DoesSourceContainLink and SendRequest. The faults of the source's project
// apply to each. Each runs on an engine thread; see CallContext for the error channel.
#include "AcceptedCall.h"
#include "CallContext.h"
#include "CallReply.h"
#include "linkwire/MessageBodies.h"

namespace veyra::renderserver {

using SourceRef = std::shared_ptr<const SourceObject>;

CallReply HandleGetVideoRenderer(CallContext& context, const SourceRef& source, const wire::GetVideoRendererRequest& request);
CallReply HandleGetAudioRenderer(CallContext& context, const SourceRef& source, const wire::GetAudioRendererRequest& request);
CallReply HandleRenderXMP(CallContext& context, const SourceRef& source, const wire::RenderXMPRequest& request);
CallReply HandleDoesSourceContainLink(CallContext& context, const SourceRef& source, const wire::HandleRequest& request);
CallReply HandleSendRequest(CallContext& context, const SourceRef& source, const wire::SendRequestRequest& request);

}  // namespace veyra::renderserver
