#pragma once
// The media reader's trace lines, in the render server's category: level 0 for media
// that cannot be used and for what a clip asks that is not applied, 3 for FFmpeg's own
// messages. Thread-safe.
#include <string>

#include "nuvcore/debug/Trace.h"

namespace veyra::mediareader {

inline bool TraceOn(int level) { return nuvcore::debug::TraceEnabled("VeyraRenderServer", level, true); }

inline void TraceMedia(int level, const std::string& text) {
  if (TraceOn(level)) nuvcore::debug::Trace("<VeyraRenderServer> <" + std::to_string(level) + "> " + text + "\r\n");
}

}  // namespace veyra::mediareader
