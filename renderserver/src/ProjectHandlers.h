#pragma once
// Handlers of the operations made on a project: GetSource, IsSourceLinked and
// GetItemsAsXML. Each runs on an engine thread; see CallContext for the error channel.
#include "AcceptedCall.h"
#include "CallContext.h"
#include "CallReply.h"
#include "linkwire/MessageBodies.h"

namespace veyra::renderserver {

CallReply HandleGetSource(CallContext& context, const std::shared_ptr<ProjectObject>& project, const wire::IdentifierRequest& request);
CallReply HandleIsSourceLinked(CallContext& context, const std::shared_ptr<ProjectObject>& project, const wire::IdentifierRequest& request);
CallReply HandleGetItemsAsXML(CallContext& context, const std::shared_ptr<ProjectObject>& project, const wire::GetItemsAsXMLRequest& request);

}  // namespace veyra::renderserver
