#pragma once
// Which clip of a sequence a video renderer renders. A sub-clip source of an editor
// sequence names its clip by sending the clip identifier's JSON text (a bare unsigned
// integer, "7") as its render options text; such a renderer renders that clip, which
// must be one that a smart-render segment of the source names. Any other text (empty,
// a JSON object of render options) renders the whole source. Pure; thread-safe.
#include <cstdint>
#include <optional>
#include <string>

#include "renderserver/ProjectModel.h"

namespace veyra::renderserver {

struct ClipChoice {
  std::optional<std::uint32_t> clipID;  // the clip to render; empty: the whole source
  std::string error;                    // set when the text names no clip of the source
};

ClipChoice ClipOfRenderOptions(const SourceModel& source, const std::string& optionsTextUTF8);

}  // namespace veyra::renderserver
