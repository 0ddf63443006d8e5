#pragma once
// Reads Final Cut Pro 7 XML (<xmeml>): each sequence that is not nested in another
// becomes a source of an application "Splica" project (name, duration, timebase and
// NTSC flag, timecode, frame size, field dominance, audio rate and channels, and the
// video track's clip items as smart-render segments). Thread-safe.
#include <string>
#include <string_view>

#include "renderserver/ProjectModel.h"

namespace veyra::renderserver {

ProjectReadResult ParseFcpXml(std::string_view text, const std::string& path);

}  // namespace veyra::renderserver
