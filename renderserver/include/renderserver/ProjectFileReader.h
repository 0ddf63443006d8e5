#pragma once
// Reads link project files: JSON (docs/link-project-format.md) and, for ".xml",
// Final Cut Pro 7 XML (FcpXmlReader). Every failure is a status with a reason that
// names the file and the member; nothing is read past the input. Thread-safe.
#include <string>
#include <string_view>

#include "renderserver/ProjectModel.h"

namespace veyra::renderserver {

// Reads the file at `path` (at most kMaxProjectFileBytes), choosing the reader by
// content: a document whose root element is <xmeml>, in any encoding, damaged or not,
// is Final Cut Pro XML (Ketl::ImportableFileTypeUtils::IsFCPDocument, the plug-in's own
// test), anything else is JSON. A known extension must match the content (".splx" a Splica project,
// ".vtp"/".vtpx" Vitrel, ".rzd" Rastel, ".qmcat" Glimra, ".xml" Final Cut Pro XML);
// otherwise kConnectionStatus_Unsupported with both named in the error.
ProjectReadResult ReadProjectFile(const std::string& path);
// Parses JSON link project text; `path` names it in errors and in the model.
ProjectReadResult ParseProjectJSON(std::string_view text, const std::string& path);

}  // namespace veyra::renderserver
