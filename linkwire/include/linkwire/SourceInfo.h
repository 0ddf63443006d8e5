#pragma once
// The link client's description record of a source. A value type; copy freely.
// It begins with the project file, the remote-asset request and two UTF-16 texts
// (the owning application's name, then a one-line description for the user).
#include "linkwire/UbiqaAssetRequestInfo.h"
#include "nuvcore/filesupport/File.h"
#include "nuvcore/utility/Guid.h"
#include "nuvcore/utility/Strings.h"

namespace veyra {

struct SourceInfo {
  nuvcore::filesupport::File projectFile;      // the file that holds the source; empty by default
  UbiqaAssetRequestInfo assetRequest;          // filled only for a remote asset
  nuvcore::utility::UTF16String application;   // "Vitrel", "Splica", "Rastel", "Glimra"; empty by default
  nuvcore::utility::UTF16String description;   // e.g. "Splica sequence Sequence 01 in edit.splx"
  nuvcore::utility::Guid sourceID;             // nil by default
  nuvcore::utility::UTF16String sourceName;    // empty by default
  nuvcore::utility::UTF16String kind;          // "sequence", "composition", "document", "catalog"

  friend bool operator==(const SourceInfo&, const SourceInfo&) = default;
};

}  // namespace veyra
