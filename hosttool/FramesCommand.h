#pragma once
// The frames command's work, also used by the demo: write the job's frames (and
// contact sheet) of a linked clip and report what was written. Throws HostError.
// Single-threaded.
#include <ostream>

#include "FrameWriter.h"
#include "LinkedClip.h"

namespace veyrahost {

// Writes the job; prints one line per file set written.
void WriteClipFrames(const LinkedClip& clip, const FrameJob& job, std::ostream& report);
// Says on standard error what the frame cache's budget is when VEYRA_FRAME_CACHE_MB set
// it to nothing or to a value it cannot take.
void NoteCacheBudget();
// Throws HostError when a folder the job writes into cannot be written or made; run it
// before the import, so that a wrong --out fails at once.
void CheckOutFolders(const FrameJob& job);

}  // namespace veyrahost
