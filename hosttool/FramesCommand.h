#pragma once
// The frames command's work, also used by the demo: link the project's item, write
// the job's frames (and contact sheet) and report what was written. Throws HostError.
// Single-threaded.
#include <optional>
#include <ostream>
#include <string>

#include "FrameWriter.h"
#include "HostSession.h"

namespace veyrahost {

// Opens the item named by `source` (the first when absent) and writes the job; prints
// one line per file set written.
void WriteFramesOf(HostSession& session, const std::string& project, const std::optional<std::string>& source,
                   const FrameJob& job, std::ostream& report);

}  // namespace veyrahost
