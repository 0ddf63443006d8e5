#pragma once
// The members a link project file knows, level by level: the file's own, a source's, its
// frame, audio, timeline entries, segments, still ranges and faults, a time written as
// {"ticks"} and a pixel format written as {"fourcc", "properties"}. A member of none of
// them is ignored by the reader; UnknownMembers names each, so that a slip such as
// "framerate" for "frameRate" (a clip of the default rate, without a word) is seen.
// Pure; any thread.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace veyra::renderserver {

// One sentence per member the document holds at any level that no level knows, with
// the nearest known names of its level: "PATH: sources[0].framerate: unknown member; did
// you mean frameRate?". Depth first; the members of one object by name, the order the
// parser keeps them in.
std::vector<std::string> UnknownMembers(const nlohmann::json& document, const std::string& path);

}  // namespace veyra::renderserver
