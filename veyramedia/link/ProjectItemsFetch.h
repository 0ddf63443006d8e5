#pragma once
// The server side of importing project items: a Splica server, a session on it, the
// project opened there, and its items XML. One gate serves the three steps, each
// waited for without time limit on the calling thread. Any thread, holding no lock.
#include <vector>

#include "Zyl/Results.h"
#include "nuvcore/utility/Guid.h"
#include "nuvcore/utility/Strings.h"

namespace VeyraMedia {

// Creates a Splica server (connection type 0), connects it (type -1), opens the
// project at `path` and asks for its items XML with `guids` marked. Answers 0 with the
// text in outXML, or 0xa00f0001 with outXML untouched when a step fails or the text
// is empty. The server and the server's project are released before it returns.
Zyl::ResultCode FetchProjectItemsXML(const nuvcore::utility::UTF16String& path,
                                     const std::vector<nuvcore::utility::Guid>& guids,
                                     nuvcore::utility::UTF8String& outXML);

}  // namespace VeyraMedia
