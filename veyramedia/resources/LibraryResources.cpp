#include "resources/LibraryResources.h"

#include <string>
#include <vector>

#include "nuvcore/utility/ModuleResources.h"
#include "resources/EmbeddedFile.h"

namespace VeyraMedia {
namespace {

constexpr std::u16string_view kLayoutType = u"KALO";

// The resource table: names widened to UTF-16 (the embedded names are ASCII).
struct ResourceTable {
  std::vector<std::u16string> names;
  std::vector<nuvcore::utility::ModuleResource> resources;

  ResourceTable() {
    const auto layouts = EmbeddedLayouts();
    names.reserve(layouts.size());
    for (const auto& layout : layouts) {
      names.emplace_back(layout.name.begin(), layout.name.end());
      resources.push_back({kLayoutType, names.back(), layout.bytes});
    }
  }
};

const ResourceTable kTable;
// Made after the table (same translation unit, in order); undone before it.
const nuvcore::utility::ModuleResourceRegistration kRegistration(AddressInLibrary(), kTable.resources);

}  // namespace

const void* AddressInLibrary() { return reinterpret_cast<const void*>(&AddressInLibrary); }

}  // namespace VeyraMedia
