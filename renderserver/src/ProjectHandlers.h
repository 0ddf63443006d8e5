#pragma once
// Handlers of the operations made on a project: GetSource, IsSourceLinked and
// GetItemsAsXML. Each runs on an engine thread; see CallContext for the error channel.
#include "Call.h"
#include "CallContext.h"
#include "CallReply.h"

namespace veyra::renderserver {

CallReply HandleGetSource(CallContext& context, const Call& call);
CallReply HandleIsSourceLinked(CallContext& context, const Call& call);
CallReply HandleGetItemsAsXML(CallContext& context, const Call& call);

}  // namespace veyra::renderserver
