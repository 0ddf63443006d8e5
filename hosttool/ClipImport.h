#pragma once
// Importing a linked clip exactly as a host does on a new import: a source selector is
// installed with SetSelectSource, the plug-in's media module creates the media info
// (CreateMediaInfo without preferences, so the module asks the selector) and writes the
// clip's preferences blob. Progress messages of the import are shown on standard error.
// Single-threaded; the clip may outlive the call but not the HostSession.
#include <optional>
#include <string>

#include "HostSession.h"
#include "Hulm/IMediaInfo.h"
#include "Quor/BinaryData.h"
#include "Zyl/InterfaceRef.h"

namespace veyrahost {

struct ImportedClip {
  Zyl::InterfaceRef<Hulm::IMediaInfo> info;
  Quor::BinaryData prefs;  // the blob the module wrote for the clip
};

// Imports the item `source` (identifier or name; the first item when absent) of the
// project. Throws HostError with the module's result code and a sentence saying why.
ImportedClip ImportLinkedClip(HostSession& session, const std::string& projectPath,
                              const std::optional<std::string>& source);

}  // namespace veyrahost
