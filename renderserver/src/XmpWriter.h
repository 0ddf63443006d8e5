#pragma once
// The XMP packet of a source: the project's own "xmp" text when it has one, otherwise
// a packet with the source's title, application, duration and frame rate. The span
// asked for is recorded in it. Pure; thread-safe.
#include <string>

#include "nuvmediatypes/Time.h"
#include "renderserver/ProjectModel.h"

namespace veyra::renderserver {

std::string RenderXmpPacket(const ProjectModel& project, const SourceModel& source, const nuvmediatypes::RatioTime& start,
                            const nuvmediatypes::RatioTime& length);

}  // namespace veyra::renderserver
