#pragma once
// What `veyra-host items` prints: the imported items of a project with the tags the
// plug-in wrote and the read-only values it left alone, as text or as JSON.
// Plain values; single-threaded.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Hulm/IProjectItemContainer.h"

namespace veyrahost {

struct ReadOnlyWarning {
  std::int64_t itemID = 0;
  std::string key;
  std::string value;  // the value that was not written
};

struct ImportedItem {
  std::int64_t itemID = 0;
  std::string guid;
  std::string name;
  std::optional<std::string> originalGuid;
  std::optional<std::string> originalProjectPath;
  bool notToBeImported = false;
  std::vector<ReadOnlyWarning> warnings;
};

struct ItemsReport {
  std::string project;
  std::vector<ImportedItem> items;
};

// Reads the tags back from the items' properties and sorts the warnings to their items.
ItemsReport MakeItemsReport(std::string project, const Hulm::ProjectItemVector& items,
                            const std::vector<ReadOnlyWarning>& warnings);

// A heading, then each item under the project with its number, identifier and name,
// and below it one line per tag and per warning.
void WriteItemsText(const ItemsReport& report, std::ostream& out);
// One line holding one JSON object: {"project", "items": [{"itemID", "guid", "name",
// "originalGuid", "originalProjectPath", "notToBeImported", "readOnlyWarnings"}]}.
void WriteItemsJSON(const ItemsReport& report, std::ostream& out);

}  // namespace veyrahost
