#include "Ketl/CallbackInstanceIDs.h"

#include <map>
#include <mutex>

namespace Ketl {

namespace {

struct InstanceMap {
  std::mutex mutex;
  std::int32_t lastID = 0;
  std::map<std::int32_t, Zyl::InterfaceRef<ZylUnknown>> objects;
  std::map<std::int32_t, std::uint32_t> removals;
};

// Never destroyed: registered objects may belong to libraries unloaded before static
// destruction.
InstanceMap& Map() {
  static InstanceMap* map = new InstanceMap;
  return *map;
}

}  // namespace

std::int32_t CreateUniqueCallbackInstanceID(Zyl::InterfaceRef<ZylUnknown> object) {
  if (!object) return 0;
  InstanceMap& map = Map();
  std::lock_guard lock(map.mutex);
  const std::int32_t id = ++map.lastID;
  map.objects.emplace(id, std::move(object));
  return id;
}

void RemoveIDFromInstanceIDMap(std::int32_t id) {
  Zyl::InterfaceRef<ZylUnknown> released;
  InstanceMap& map = Map();
  {
    std::lock_guard lock(map.mutex);
    ++map.removals[id];
    const auto found = map.objects.find(id);
    if (found == map.objects.end()) return;
    released = std::move(found->second);
    map.objects.erase(found);
  }
  // Released here, after the lock: the last release may destroy an object whose
  // destructor calls back into the map.
}

Zyl::InterfaceRef<ZylUnknown> FindCallbackInstance(std::int32_t id) {
  InstanceMap& map = Map();
  std::lock_guard lock(map.mutex);
  const auto found = map.objects.find(id);
  return found == map.objects.end() ? Zyl::InterfaceRef<ZylUnknown>() : found->second;
}

std::uint32_t CallbackInstanceRemovals(std::int32_t id) {
  InstanceMap& map = Map();
  std::lock_guard lock(map.mutex);
  const auto found = map.removals.find(id);
  return found == map.removals.end() ? 0 : found->second;
}

}  // namespace Ketl
