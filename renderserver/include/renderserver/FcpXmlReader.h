#pragma once
// Reads Final Cut Pro 7 XML (<xmeml>) as exports write it: each sequence that is not
// nested in another becomes a source of an application "Splica" project (name,
// duration, timebase and NTSC flag, timecode, frame size, field dominance, audio rate
// and channels), with the clip items that show on its video and audio tracks and the
// smart-render segments of the video (docs/link-project-format.md gives every element).
// A number rounded down, and a clip item, transition or file reference that cannot be
// read and is left out, give one warning each; the rest of the file is read. Thread-safe.
#include <string>
#include <string_view>

#include "renderserver/ProjectModel.h"

namespace veyra::renderserver {

ProjectReadResult ParseFcpXml(std::string_view text, const std::string& path);

}  // namespace veyra::renderserver
