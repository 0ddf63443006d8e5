#pragma once
// The items XML of a project as the back-end reads it (docs/link-project-format.md,
// "Items XML"), before any component object is made. A value type.
#include <cstdint>
#include <optional>
#include <vector>

#include "Hulm/SerializeableValue.h"
#include "nuvcore/utility/Guid.h"
#include "nuvcore/utility/ImmutableString.h"

namespace Hulm {

struct ProjectItemsDocument {
  struct Property {
    nuvcore::utility::ImmutableString key;
    SerializeableValue value;
    bool readOnly = false;
  };
  struct Item {
    std::int64_t itemID = 0;
    nuvcore::utility::Guid guid;
    nuvcore::utility::UTF16String name;
    std::vector<Property> properties;  // keys unique within the item
  };

  std::vector<Property> properties;  // the project's own; keys unique
  std::vector<Item> items;           // identifiers and GUIDs unique
};

}  // namespace Hulm
