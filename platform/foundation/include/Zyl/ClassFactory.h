#pragma once
// The process-wide class factory: classes registered by identifier, instances made on
// request. Thread-safe; create functions run outside the factory's lock, so they may
// themselves use the factory.
#include <boost/function.hpp>
#include <string>
#include <vector>

#include "Zyl/InterfaceRef.h"
#include "Zyl/ZylUnknown.h"
#include "nuvcore/utility/Guid.h"

namespace Zyl {

using ClassID = nuvcore::utility::Guid;
using ClassCategoryList = std::vector<nuvcore::utility::Guid>;

// Puts a new instance's ZylUnknown part into `out`, replacing what it held. A class
// that cannot supply ZylUnknown throws InterfaceNotFoundException.
using ClassCreateFunction = boost::function<void(InterfaceRef<ZylUnknown>& out)>;
// Fills the categories a class belongs to.
using ClassCategoriesFunction = void (*)(ClassCategoryList& out);

class ClassFactory {
 public:
  // Registers a class. A second registration of the same identifier is refused: it
  // answers false and the first registration stays. An empty create function is refused
  // too. Any thread.
  static bool RegisterZylClass(const ClassID& classID, const char* classIDName, const char* className,
                               ClassCreateFunction create, ClassCategoriesFunction categories);
  // Stand-in extensions for hosts and tests. Any thread.
  static bool UnregisterZylClass(const ClassID& classID);
  static bool IsRegistered(const ClassID& classID);
  // The class name given at registration; empty when not registered.
  static std::string GetClassName(const ClassID& classID);
  // The class's categories; empty when not registered or without a categories function.
  static ClassCategoryList GetClassCategories(const ClassID& classID);
  // Runs the class's create function; an empty reference when the class is unknown.
  // Exceptions of the create function pass through. Any thread.
  static InterfaceRef<ZylUnknown> CreateInstance(const ClassID& classID);
};

// A new instance of the class, or an empty reference when the class is not registered.
inline InterfaceRef<ZylUnknown> CreateClassInstanceRef(const ClassID& classID) {
  return ClassFactory::CreateInstance(classID);
}

// A new instance queried for T; empty when the class is unknown or does not offer T.
template <class T>
InterfaceRef<T> CreateClassInstanceRef(const ClassID& classID) {
  return ClassFactory::CreateInstance(classID).template Query<T>();
}

}  // namespace Zyl

// The categories function of classes that belong to no category: leaves the list empty.
void ZylGetClassCategories(Zyl::ClassCategoryList& out);
