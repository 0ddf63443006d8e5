#pragma once
// Which render server opens a linked clip's file, and how it is reached. Pure
// functions of their arguments (ServerKindForPath reads the head of an .xml file);
// any thread.
#include <cstdint>
#include <string_view>

#include "veyra/ServerConnectionType.h"

namespace VeyraMedia {

enum class ServerKind : std::int32_t {
  kNone,         // no server opens this file
  kVitrel,       // Vitrel project: connect, open project, find source
  kSplica,       // Splica project: connect, open project, find source
  kFinalCutPro,  // Final Cut Pro 7 XML: a Splica server's file server, open file
  kRastel,       // Rastel document (.rzd): the Rastel file server, open file
  kGlimra,       // Glimra catalog (.qmcat): connect, open project, find source
};

// The server for a project path, tested in this order: Vitrel project, Splica project,
// Final Cut Pro XML, ".rzd", ".qmcat" (extensions compared case-blind).
ServerKind ServerKindForPath(std::u16string_view path);

// The connection type that the Vitrel and Splica servers are created with: 1 in host
// kind 8, otherwise 0.
veyra::ServerConnectionType ConnectionTypeForHostKind(std::int32_t hostKind);

}  // namespace VeyraMedia
