/*
 * Turns items XML into a host project and tags the items it holds by origin. The text goes through
 * the back-end, the load is completed, the numbers marked for import are read from the project's
 * own properties, and the root item's contents are then compared with that list. The checks on the
 * project and its root item come before the vector is filled, so those failures leave it
 * untouched. Tagging follows the filling and goes item by item, so an exception there leaves
 * earlier items tagged.
 */
#include "link/ProjectItemImport.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "Hulm/Backend.h"
#include "Hulm/IProject.h"
#include "Hulm/IProjectItemGuid.h"
#include "Hulm/IProjectItemRoot.h"
#include "Hulm/IPropertyContainer.h"
#include "Hulm/OverrideReadOnlyPropertyWarningMessage.h"
#include "Hulm/ProjectItemPropertyKeys.h"
#include "Ketl/ProjectLoadStatus.h"
#include "Ketl/ProjectLoadSupport.h"
#include "Zyl/Exceptions.h"
#include "Zyl/StationUtils.h"
#include "host/TraceLine.h"

namespace VeyraMedia {

namespace {

using nuvcore::utility::ImmutableString;

bool IsSpace(char8_t c) { return c == u8' ' || c == u8'\t' || c == u8'\n' || c == u8'\r' || c == u8'\v' || c == u8'\f'; }

std::optional<std::int64_t> ParseInteger(std::u8string_view word) {
  // from_chars takes a minus but refuses a plus, so one leading plus is cut off: +12 reads as 12.
  // With +-5 or a lone + it stays, and the parse below fails.
  if (word.size() > 1 && word.front() == u8'+' && word[1] != u8'-') word.remove_prefix(1);
  const char* begin = reinterpret_cast<const char*>(word.data());
  const char* end = begin + word.size();
  std::int64_t value = 0;
  const auto [stop, error] = std::from_chars(begin, end, value);
  // Requiring the parse to reach the end refuses words such as 12a, which from_chars alone would
  // read as 12.
  if (word.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

// Writes one tag, unless that would replace a read-only value: then the value stays
// and the container's station hears a warning instead.
void WriteTag(Hulm::IPropertyContainer& properties, const ImmutableString& key, const Hulm::SerializeableValue& value,
              std::int64_t itemID) {
  if (properties.WouldOverrideReadOnly(key, value, Hulm::kPropertyFlag_None)) {
    Zyl::StationUtils::BroadcastMessage(properties.GetStationID(),
                                        Hulm::OverrideReadOnlyPropertyWarningMessage(key, value, itemID));
    return;
  }
  properties.SetValue(key, value, Hulm::kPropertyFlag_None);
  properties.CompleteSet(false);
}

std::vector<std::int64_t> MarkedItems(const Zyl::InterfaceRef<Hulm::IProject>& project) {
  const auto properties = project.Query<Hulm::IPropertyContainer>();
  // An empty list is no error here: TagItems then flags every item that has properties as not for
  // import.
  if (!properties) return {};
  Hulm::SerializeableValue value;
  properties->GetValue(Hulm::kProjectItemMarkedForImportPropertyKey, value);
  const nuvcore::utility::UTF8String text = value.GetText();
  return ReadMarkedItemList(nuvcore::utility::View(text));
}

void TagItems(const Hulm::ProjectItemVector& items, const std::vector<std::int64_t>& marked,
              const nuvcore::utility::UTF16String& path) {
  const Hulm::SerializeableValue pathValue(nuvcore::utility::UTF16to8(nuvcore::utility::View(path)));
  for (const auto& item : items) {
    const auto properties = item.Query<Hulm::IPropertyContainer>();
    // An item without properties has nowhere to hold a tag, so it is passed over before its root
    // interface is needed.
    if (!properties) continue;
    const auto root = item.Query<Hulm::IProjectItemRoot>();
    const std::int64_t itemID = (*root).GetItemID();
    // Membership is tested by item number: with 4 and 9 marked, item 7 gets only the
    // not-for-import flag, and the continue keeps the origin tags off it.
    if (std::find(marked.begin(), marked.end(), itemID) == marked.end()) {
      WriteTag(*properties, Hulm::kProjectItemMarkedForNotImportPropertyKey, Hulm::SerializeableValue(true), itemID);
      continue;
    }
    // An item without this interface still gets its project path below.
    if (const auto guid = item.Query<Hulm::IProjectItemGuid>()) {
      WriteTag(*properties, Hulm::kOriginalProjectItemGuid, Hulm::SerializeableValue(guid->GetGuid().AsUTF8String()),
               itemID);
    }
    WriteTag(*properties, Hulm::kOriginalProjectItemProjectPath, pathValue, itemID);
  }
}

}  // namespace

std::vector<std::int64_t> ReadMarkedItemList(std::u8string_view text) {
  std::vector<std::int64_t> marked;
  std::size_t at = 0;
  while (true) {
    while (at < text.size() && IsSpace(text[at])) ++at;
    if (at == text.size()) return marked;
    std::size_t end = at;
    while (end < text.size() && !IsSpace(text[end])) ++end;
    const auto number = ParseInteger(text.substr(at, end - at));
    // The numbers read so far are kept: the text 12 7 x 9 gives 12 and 7, and the 9 is never
    // reached.
    if (!number) return marked;
    marked.push_back(*number);
    at = end;
  }
}

Zyl::ResultCode ImportProjectItems(const nuvcore::utility::UTF8String& xml, const nuvcore::utility::UTF16String& path,
                                   Hulm::ProjectItemVector& ioItems) {
  const auto backend = Hulm::GetBackend();
  Zyl::InterfaceRef<ZylUnknown> made;
  {
    Zyl::InterfaceRef<ZylUnknown> report;
    (*backend).CreateObjectFromXML(xml, ImmutableString::CreateStatic("Project"), made, report);
  }
  const auto project = made.Query<Hulm::IProject>();
  if (!project) {
    // The back-end refused the text (it says why): a failure, not an import of nothing.
    VEYRA_TRACE_LINE(0, "The back-end made no project of the items XML, bytes: ", xml.size());
    return Zyl::kResult_Failure;
  }

  const auto status = Ketl::ProjectLoadStatus::Create();
  const auto support =
      Ketl::ProjectLoadSupport::Create(project, Hulm::kProjectLoadType_Import, status).Query<Hulm::IProjectLoadSupport>();
  // CompleteLoad needs this output, but nothing here acts on it.
  bool modified = false;
  project->CompleteLoad(support, modified);

  const std::vector<std::int64_t> marked = MarkedItems(project);
  const auto container = project->GetRootItem().Query<Hulm::IProjectItemContainer>();
  if (!container) throw Zyl::NullInterfaceException();
  container->GetItems(ioItems);
  TagItems(ioItems, marked, path);
  return Zyl::kResult_Success;
}

}  // namespace VeyraMedia
