#pragma once
// Keys of the project and project item properties that importing items of another
// application's project reads and writes. Keys are compared by their text.
#include "nuvcore/utility/ImmutableString.h"

namespace Hulm {

// On an imported project: the identifiers of the items chosen for import, a UTF-8 text
// of decimal integers separated by white space.
inline const nuvcore::utility::ImmutableString kProjectItemMarkedForImportPropertyKey =
    nuvcore::utility::ImmutableString::CreateStatic("Hulm.Project.ItemsMarkedForImport");
// On an imported item: its identifier (GUID text) in the project it came from.
inline const nuvcore::utility::ImmutableString kOriginalProjectItemGuid =
    nuvcore::utility::ImmutableString::CreateStatic("Hulm.ProjectItem.OriginalGuid");
// On an imported item: the path of the project it came from.
inline const nuvcore::utility::ImmutableString kOriginalProjectItemProjectPath =
    nuvcore::utility::ImmutableString::CreateStatic("Hulm.ProjectItem.OriginalProjectPath");
// On an item of an imported project: true when the item was not chosen for import.
inline const nuvcore::utility::ImmutableString kProjectItemMarkedForNotImportPropertyKey =
    nuvcore::utility::ImmutableString::CreateStatic("Hulm.ProjectItem.MarkedForNotImport");

}  // namespace Hulm
