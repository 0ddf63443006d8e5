#pragma once
// Handlers of the operations made on renderers: RenderVideo and RenderAudio. A block
// is lent for the reply and returns itself to the pool when the reply is not sent.
// Each runs on an engine thread; see CallContext for the error channel.
#include "Call.h"
#include "CallContext.h"
#include "CallReply.h"

namespace veyra::renderserver {

CallReply HandleRenderVideo(CallContext& context, const Call& call);
CallReply HandleRenderAudio(CallContext& context, const Call& call);

}  // namespace veyra::renderserver
