// Load hook of the plug-in: builds the library-wide state (constants, the progress
// station identifier) when the library is loaded, so that the identifier exists before
// any export is called. Unloading destroys that state, which empties the selector.
#include "entry/LibraryState.h"

namespace {

[[maybe_unused]] const VeyraMedia::LibraryState& gLoadedState = VeyraMedia::LibraryState::Get();

}  // namespace
