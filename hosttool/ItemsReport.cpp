/*
 * Turns imported project items into plain values and prints them as text or JSON. MakeItemsReport
 * queries the interfaces of the items and copies what it finds, and both writers then work from
 * that report without touching an item again. A missing tag stays an empty optional on the way
 * through: the text writer leaves its line out, the JSON writer writes null.
 */
#include "ItemsReport.h"

#include <nlohmann/json.hpp>

#include "Hulm/IProjectItemGuid.h"
#include "Hulm/IProjectItemRoot.h"
#include "Hulm/IPropertyContainer.h"
#include "Hulm/ProjectItemPropertyKeys.h"

namespace veyrahost {

namespace {

// An item without a property container passes a null reference here, which reads the same as a key
// that has no value.
std::optional<Hulm::SerializeableValue> Tag(const Zyl::InterfaceRef<Hulm::IPropertyContainer>& properties,
                                            const nuvcore::utility::ImmutableString& key) {
  Hulm::SerializeableValue value;
  if (!properties || !properties->GetValue(key, value)) return std::nullopt;
  return value;
}

std::optional<std::string> TextTag(const Zyl::InterfaceRef<Hulm::IPropertyContainer>& properties,
                                   const nuvcore::utility::ImmutableString& key) {
  // A tag that is present but holds empty text comes back as an empty string, not as nullopt, so
  // "written empty" and "not written" stay apart.
  const auto value = Tag(properties, key);
  if (!value) return std::nullopt;
  return nuvcore::utility::ToStdString(nuvcore::utility::View(value->GetText()));
}

nlohmann::ordered_json OrNull(const std::optional<std::string>& text) {
  return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json();
}

}  // namespace

ItemsReport MakeItemsReport(std::string project, const Hulm::ProjectItemVector& items,
                            const std::vector<ReadOnlyWarning>& warnings) {
  ItemsReport report{std::move(project), {}};
  for (const auto& item : items) {
    ImportedItem out;
    // The interfaces are queried one by one; a missing one leaves its field at the default, number
    // 0 or empty text, and the item is still reported.
    if (const auto root = item.Query<Hulm::IProjectItemRoot>()) out.itemID = root->GetItemID();
    if (const auto guid = item.Query<Hulm::IProjectItemGuid>()) out.guid = guid->GetGuid().AsStdString();
    if (item) out.name = nuvcore::utility::ToStdString(nuvcore::utility::View(item->GetName()));
    const auto properties = item.Query<Hulm::IPropertyContainer>();
    out.originalGuid = TextTag(properties, Hulm::kOriginalProjectItemGuid);
    out.originalProjectPath = TextTag(properties, Hulm::kOriginalProjectItemProjectPath);
    const auto notImported = Tag(properties, Hulm::kProjectItemMarkedForNotImportPropertyKey);
    out.notToBeImported = notImported && notImported->GetBool();
    // Warnings are matched by item number alone and keep their order; one whose number belongs to
    // no item in the list does not reach the report.
    for (const auto& warning : warnings)
      if (warning.itemID == out.itemID) out.warnings.push_back(warning);
    report.items.push_back(std::move(out));
  }
  return report;
}

void WriteItemsText(const ItemsReport& report, std::ostream& out) {
  std::size_t imported = 0;
  // The original project path alone decides the count: of three items, two with a path, the
  // heading reads "3 items, 2 imported with their origin".
  for (const auto& item : report.items) imported += item.originalProjectPath ? 1 : 0;
  out << report.project << ": " << report.items.size() << (report.items.size() == 1 ? " item, " : " items, ")
      << imported << " imported with their origin\n";
  for (const auto& item : report.items) {
    out << "  item " << item.itemID << "  " << item.guid << "  \"" << item.name << "\"\n";
    if (item.originalGuid) out << "      original item:    " << *item.originalGuid << "\n";
    if (item.originalProjectPath) out << "      original project: " << *item.originalProjectPath << "\n";
    if (item.notToBeImported) out << "      not to be imported\n";
    for (const auto& warning : item.warnings)
      out << "      read-only, kept:  " << warning.key << " (not written: " << warning.value << ")\n";
  }
}

void WriteItemsJSON(const ItemsReport& report, std::ostream& out) {
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  for (const auto& item : report.items) {
    // Starting from array() makes an item without warnings print [] instead of null.
    nlohmann::ordered_json warnings = nlohmann::ordered_json::array();
    for (const auto& warning : item.warnings) warnings.push_back({{"key", warning.key}, {"value", warning.value}});
    items.push_back({{"itemID", item.itemID},
                     {"guid", item.guid},
                     {"name", item.name},
                     {"originalGuid", OrNull(item.originalGuid)},
                     {"originalProjectPath", OrNull(item.originalProjectPath)},
                     {"notToBeImported", item.notToBeImported},
                     {"readOnlyWarnings", warnings}});
  }
  const nlohmann::ordered_json json = {{"project", report.project}, {"items", items}};
  // Indent -1 keeps the object on one line, and the replace handler substitutes invalid UTF-8 in a
  // name or path, where the default handler would throw.
  out << json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

}  // namespace veyrahost
