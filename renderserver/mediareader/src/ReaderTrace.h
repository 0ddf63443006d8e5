#pragma once
// The media reader's trace lines, in the render server's category: level 0 for media
// that cannot be used and for what a clip asks that is not applied, 3 for FFmpeg's own
// messages. Thread-safe.
#include <string>

#include "nuvcore/debug/Trace.h"

namespace veyra::mediareader {

inline bool TraceOn(int level) { return nuvcore::debug::TraceEnabled("VeyraRenderServer", level, true); }

inline void TraceMedia(int level, const std::string& text) { nuvcore::debug::TraceLine("VeyraRenderServer", level, text); }

}  // namespace veyra::mediareader
