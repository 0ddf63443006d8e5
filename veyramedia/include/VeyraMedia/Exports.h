#pragma once
// The plug-in's boundary: free functions of namespace VeyraMedia, exported by their C++
// names (hosts bind them with dlsym on the mangled name, so the signatures are part of
// the interface; never change one). Everything else is reached through the host's
// component system.
//
// Threading: the host calls Initialize, Shutdown and SetSelectSource from one thread;
// neither the use count nor the selector is locked. The other functions may be called
// from any thread; SelectSource reads the selector, so the selector must not be
// replaced while a media info is being created.
#include <boost/function.hpp>

#include "Hulm/IMedia.h"
#include "VeyraMedia/Export.h"
#include "VeyraMedia/OpenUbiqaAsset.h"
#include "VeyraMedia/PreferencesExports.h"
#include "VeyraMedia/ProjectItemsExport.h"
#include "Zyl/InterfaceRef.h"
#include "Zyl/Results.h"
#include "nuvcore/utility/Guid.h"
#include "nuvcore/utility/ImmutableString.h"
#include "nuvcore/utility/Strings.h"

namespace VeyraMedia {

// Chooses the item of a project to link: may rewrite the project path, sets the source
// identifier, answers a result code (negative: refused).
using SelectSourceFunction =
    boost::function<Zyl::ResultCode(nuvcore::utility::UTF16String& ioProjectPath, nuvcore::utility::Guid& ioSourceID)>;

// Start-up. The first call registers the media module class, hands the module to the
// host's media-module registry and registers the progress station; later calls only
// count. Answers 0. Without a registry class in the host, Zyl::NullInterfaceException
// leaves the call and the call does not count, so a later Initialize tries again.
VEYRA_EXPORT Zyl::ResultCode Initialize();

// Shut-down, once per Initialize: the last call disposes the progress station and
// empties the source selector; the class registration and the registry's hold on the
// module stay. A call without an Initialize to match is ignored (and traced).
VEYRA_EXPORT void Shutdown();

// The progress station's identifier: the same from load to unload, also before
// Initialize. The station itself exists from the first Initialize to the last Shutdown.
VEYRA_EXPORT nuvcore::utility::ImmutableString GetProgressStation();

// True exactly when the debug database entry "AllowVeyraToOwnProjectType" is "true"
// (byte for byte); read on every call.
VEYRA_EXPORT bool AllowVeyraToOwnProjectType();

// Installs a copy of the selector (an empty one removes it); the previous selector is
// destroyed after the replacement.
VEYRA_EXPORT void SetSelectSource(const SelectSourceFunction& selector);

// Calls the selector with both arguments and answers its result unchanged; without a
// selector answers 0xa00f0001 and leaves both arguments untouched.
VEYRA_EXPORT Zyl::ResultCode SelectSource(nuvcore::utility::UTF16String& ioProjectPath,
                                          nuvcore::utility::Guid& ioSourceID);

// True when the media was made by this plug-in (its importer identifier is
// kVeyraMediaInfoClassID). An empty reference throws Zyl::NullInterfaceException.
VEYRA_EXPORT bool IsMediaVeyra(const Zyl::InterfaceRef<Hulm::IMedia> media);

// OpenUbiqaAsset (server selection and source opening) is declared in
// VeyraMedia/OpenUbiqaAsset.h, the preferences functions in
// VeyraMedia/PreferencesExports.h and GetProjectItemsFromProject (project item import)
// in VeyraMedia/ProjectItemsExport.h, all included above.

}  // namespace VeyraMedia
