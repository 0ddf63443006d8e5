#pragma once
// When a named request is sent at all: every request goes to the editor's server, so
// the path it concerns must be an editor project (the segment request also goes for a
// Final Cut Pro project, which the editor opens). Pure functions of the path (the
// Final Cut Pro test reads the file's start); any thread.
//
//   maximum render quality, caption data   IsEditorProject(media info's file path)
//   still ranges, timeline data            ParentIsEditorProject(link source)
//   smart-render segments                  ParentIsEditorOrFCPProject(link source)
#include <string_view>

#include "veyra/Source.h"

namespace VeyraMedia {

bool IsEditorProject(std::u16string_view path);
// The full path of the link source's parent project file is an editor project.
bool ParentIsEditorProject(const veyra::Source& linkSource);
// ... an editor project or, failing that, a Final Cut Pro project.
bool ParentIsEditorOrFCPProject(const veyra::Source& linkSource);

}  // namespace VeyraMedia
