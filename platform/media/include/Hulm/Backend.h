#pragma once
// The host's media back-end. Thread-safe.
#include "Hulm/IBackend.h"
#include "Zyl/InterfaceRef.h"

namespace Hulm {

// The back-end in use: the XML back-end of this stand-in, made on first use and kept
// for the process, unless SetBackend installed another (or none: then empty).
Zyl::InterfaceRef<IBackend> GetBackend();

// Stand-in extensions for tests: install a back-end of the caller's (an empty
// reference makes GetBackend answer empty); ResetBackend brings back the XML back-end.
void SetBackend(Zyl::InterfaceRef<IBackend> backend);
void ResetBackend();

}  // namespace Hulm
