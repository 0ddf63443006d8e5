#pragma once
// The resources this library carries in its own module: the dialog layouts, stored as
// type "KALO" under their names in capitals (VITRELRENDERSETTINGSDIALOG). They are
// known to the foundation's resource lookup (nuvcore::utility::GetBinaryFromModule)
// from the library's load to its unload.

namespace VeyraMedia {

// An address inside this library, for finding the library's own module
// (nuvcore::utility::GetModuleHandleFromAddress). Any thread.
const void* AddressInLibrary();

}  // namespace VeyraMedia
