/*
 * Keeps one process-wide table from class ID to names, a create function and an optional
 * categories function, guarded by a mutex. CreateInstance and GetClassCategories copy the function
 * out under the lock and call it after unlocking, so the called code may use the factory itself.
 * An ID keeps its first registration until it is unregistered.
 */
#include "Zyl/ClassFactory.h"

#include <map>
#include <mutex>

namespace Zyl {
namespace {

struct ClassEntry {
  std::string classIDName;
  std::string className;
  ClassCreateFunction create;
  ClassCategoriesFunction categories = nullptr;
};

struct Registry {
  std::mutex mutex;
  std::map<ClassID, ClassEntry> classes;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

bool ClassFactory::RegisterZylClass(const ClassID& classID, const char* classIDName, const char* className,
                                    ClassCreateFunction create, ClassCategoriesFunction categories) {
  // An empty creator is refused here, so CreateInstance can call whatever it finds without a
  // check.
  if (create.empty()) return false;
  ClassEntry entry{classIDName ? classIDName : "", className ? className : "", std::move(create), categories};
  auto& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  // emplace leaves an existing entry alone, so a second registration of the same ID answers false
  // and changes nothing.
  return registry.classes.emplace(classID, std::move(entry)).second;
}

bool ClassFactory::UnregisterZylClass(const ClassID& classID) {
  auto& registry = TheRegistry();
  // Declared outside the locked block so that the creator and whatever it holds are destroyed
  // after the mutex is released.
  ClassEntry removed;
  {
    std::lock_guard lock(registry.mutex);
    const auto it = registry.classes.find(classID);
    if (it == registry.classes.end()) return false;
    removed = std::move(it->second);
    registry.classes.erase(it);
  }
  return true;
}

bool ClassFactory::IsRegistered(const ClassID& classID) {
  auto& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  return registry.classes.count(classID) != 0;
}

std::string ClassFactory::GetClassName(const ClassID& classID) {
  auto& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  const auto it = registry.classes.find(classID);
  return it == registry.classes.end() ? std::string() : it->second.className;
}

ClassCategoryList ClassFactory::GetClassCategories(const ClassID& classID) {
  ClassCategoriesFunction categories = nullptr;
  {
    auto& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    const auto it = registry.classes.find(classID);
    if (it != registry.classes.end()) categories = it->second.categories;
  }
  // An unknown class and one registered without a categories function both give an empty list.
  ClassCategoryList out;
  if (categories) categories(out);
  return out;
}

InterfaceRef<ZylUnknown> ClassFactory::CreateInstance(const ClassID& classID) {
  ClassCreateFunction create;
  {
    auto& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    const auto it = registry.classes.find(classID);
    if (it == registry.classes.end()) return {};
    // The copy stays callable even if another thread unregisters the class before the call below.
    create = it->second.create;
  }
  InterfaceRef<ZylUnknown> out;
  create(out);
  return out;
}

}  // namespace Zyl

void ZylGetClassCategories(Zyl::ClassCategoryList& out) { out.clear(); }
