#pragma once
// The host's map of callback instance identifiers: an object registered here is found
// again by a signed 32-bit number of the host's, which other host code (smart
// rendering) uses in place of the object. The map holds a counted reference to each
// registered object until its identifier is removed. Thread-safe.
#include <cstdint>

#include "Zyl/InterfaceRef.h"
#include "Zyl/ZylUnknown.h"

namespace Ketl {

// Registers the object under a new identifier (1, 2, 3, ... in this process; never
// reused) and answers it. An empty object answers 0 and registers nothing.
std::int32_t CreateUniqueCallbackInstanceID(Zyl::InterfaceRef<ZylUnknown> object);
// Drops the identifier and the map's reference; an unknown identifier changes nothing.
void RemoveIDFromInstanceIDMap(std::int32_t id);

// Stand-in extensions for tests and diagnostics.
// The object registered under the identifier, or empty.
Zyl::InterfaceRef<ZylUnknown> FindCallbackInstance(std::int32_t id);
// How often RemoveIDFromInstanceIDMap was called with the identifier.
std::uint32_t CallbackInstanceRemovals(std::int32_t id);

}  // namespace Ketl
