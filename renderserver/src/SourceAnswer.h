#pragma once
// The answer that hands out a source: a new source object and the description the
// client's Source getters answer. Used by every operation that finds a source.
#include <memory>

#include "CallContext.h"
#include "CallReply.h"
#include "linkwire/UbiqaAssetRequestInfo.h"
#include "renderserver/ProjectModel.h"

namespace veyra::renderserver {

// A new source object of the connection for `source`, and what the client's Source
// getters answer for it.
wire::SourceReply AddSource(CallContext& context, std::shared_ptr<const ProjectModel> project, const SourceModel& source,
                            const UbiqaAssetRequestInfo* asset = nullptr);
// The answer that hands out such a source; the faults of its project apply.
CallReply SourceAnswer(CallContext& context, std::shared_ptr<const ProjectModel> project, const SourceModel& source,
                       const UbiqaAssetRequestInfo* asset = nullptr);

}  // namespace veyra::renderserver
