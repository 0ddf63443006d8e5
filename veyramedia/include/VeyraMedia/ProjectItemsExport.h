#pragma once
// The export that imports chosen items of a Splica project into a host project, each
// tagged with where it came from or as not to be imported. Hosts bind it by its mangled
// name, so its parameter types are part of the plug-in's boundary: the path and the
// identifiers by value (const), the items by reference, which mangles as
//   _ZN10VeyraMedia26GetProjectItemsFromProjectENSt7__cxx1112basic_stringIDsSt11char_traitsIDsEN7nuvcore7utility19SmallBlockAllocator9AllocatorIDsEEEESt6vectorINS5_4GuidESaISB_EERSA_IN3Zyl12InterfaceRefIN4Hulm12IProjectItemEEENS7_ISI_EEE
// A change of any parameter type changes that name and loses every host that binds it;
// an overload beside it would make direct calls ambiguous.
#include <vector>

#include "Hulm/IProjectItemContainer.h"
#include "VeyraMedia/Export.h"
#include "Zyl/Results.h"
#include "nuvcore/utility/Guid.h"
#include "nuvcore/utility/Strings.h"

namespace VeyraMedia {

// Opens the project on a Splica render server, asks it for the items XML with the
// given item identifiers marked (passed on unchanged, also when empty), has the
// host's back-end make a project of it, and fills `items` with what the project's
// root item holds. Each item whose number the project lists as marked for import gets
// its origin (GUID text and `path`); every other item gets the not-to-be-imported
// flag; a write that would replace a read-only value is left out and a
// Hulm::OverrideReadOnlyPropertyWarningMessage is broadcast to the item's property
// station instead.
// Answers 0, also when the root item holds no items (`items` then as the root left it),
// or 0xa00f0001 with `items` untouched when the server could not be created or
// connected, the project not opened, the items text is empty, or the back-end made no
// project of it (a refused text is a failure, not an import of nothing). Without a
// back-end, or when the root item is no item container, Zyl::NullInterfaceException
// leaves with `items` untouched; an item with properties but no root interface throws
// it too, the items before it tagged.
// Blocks the calling thread, without time limit, for each of the three server steps.
// Any thread.
VEYRA_EXPORT Zyl::ResultCode GetProjectItemsFromProject(const nuvcore::utility::UTF16String path,
                                                        const std::vector<nuvcore::utility::Guid> guids,
                                                        Hulm::ProjectItemVector& items);

}  // namespace VeyraMedia
