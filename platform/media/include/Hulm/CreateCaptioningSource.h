#pragma once
// Makes a captioning source from caption data. The data is WebVTT text (UTF-8): a
// "WEBVTT" line, then cues of a timing line "[hh:]mm:ss.ttt --> [hh:]mm:ss.ttt [settings]"
// followed by text lines, separated by blank lines; an optional cue identifier line may
// precede the timing, NOTE, STYLE and REGION blocks are skipped, and a cue whose timing
// cannot be read is skipped. Cue text lines are joined with "\n"; cues keep their order.
// Thread-safe; may be called from any thread.
#include "Hulm/ICaptioningSource.h"
#include "Zyl/InterfaceRef.h"
#include "nuvcaptioning/ProgressCallbacks.h"
#include "nuvcore/utility/Strings.h"

namespace Hulm {

// Empty when the data is not WebVTT (no "WEBVTT" signature). Progress, when given, is
// reported once the data has been read.
Zyl::InterfaceRef<ICaptioningSource> CreateCaptioningSource(const nuvcore::utility::UTF8String& captionData,
                                                            const nuvcaptioning::ProgressCallbacks* progress);

}  // namespace Hulm
