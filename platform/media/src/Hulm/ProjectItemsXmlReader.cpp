/*
 * Turns the XML text of a project's items into a ProjectItemsDocument, or throws at the first
 * broken rule. Size limits come first, then the pugixml parse, the root element and its version,
 * the root's attributes as project properties, and last the items one by one. An item's attributes
 * and its Property children end up in one list of properties, and repeated keys, item identifiers
 * and GUIDs are refused. Children are checked before they are walked, because the walk by name
 * would pass over strays in silence.
 */
#include "ProjectItemsXmlReader.h"

#include <charconv>
#include <pugixml.hpp>
#include <set>
#include <string_view>

#include "Hulm/ProjectItemPropertyKeys.h"

namespace Hulm {

using nuvcore::utility::ImmutableString;

namespace {

constexpr std::string_view kRootName = "VeyraProjectItems";
constexpr std::string_view kItemName = "Item";
constexpr std::string_view kPropertyName = "Property";

// Never returns, which is why callers use an optional or attribute right after the test that
// refuses it.
[[noreturn]] void Refuse(const std::string& sentence) { throw ProjectItemsXmlError("items XML: " + sentence); }

// The place of a node for messages: its element and byte offset in the text.
std::string Place(const pugi::xml_node& node) {
  return "<" + std::string(node.name()) + "> at byte " + std::to_string(node.offset_debug());
}

// A decimal signed 64-bit integer, the whole text (a leading + or - allowed).
std::optional<std::int64_t> ParseInteger(std::string_view text) {
  // from_chars takes no plus sign, so "+5" is read as "5". "+-5" keeps its plus and is refused,
  // and so is a lone "+".
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// Case matters, and 1 or 0 is refused.
std::optional<bool> ParseBool(std::string_view text) {
  if (text == "true") return true;
  if (text == "false") return false;
  return std::nullopt;
}

nuvcore::utility::UTF8String ToUTF8(std::string_view text) { return nuvcore::utility::ToUTF8String(text); }

// Only elements of one name may be children of `parent`: no text, no other element.
void CheckChildren(const pugi::xml_node& parent, std::string_view allowed) {
  // pugixml's default parse drops whitespace-only text, so indentation between elements is not
  // taken for text.
  for (const pugi::xml_node& child : parent.children()) {
    if (child.type() == pugi::node_element && child.name() == allowed) continue;
    if (child.type() == pugi::node_element) {
      Refuse(Place(child) + " inside " + Place(parent) + ": only <" + std::string(allowed) +
             "> elements may be there");
    }
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
      Refuse("text inside " + Place(parent) + ": only elements may be there");
    }
  }
}

// Only checks the list: the caller stores the original text. An empty list passes, and repeated
// numbers are not looked for.
void CheckMarkedList(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    at = text.find_first_not_of(" \t\r\n", at);
    if (at == std::string_view::npos) return;
    // No blank after the last token gives npos, which min turns into the end of the text: in "12
    // 7" the tokens span 0 to 2 and 3 to 4.
    const std::size_t end = std::min(text.find_first_of(" \t\r\n", at), text.size());
    const std::string_view token = text.substr(at, end - at);
    if (!ParseInteger(token)) {
      Refuse("markedForImport: \"" + std::string(token) +
             "\" is not a whole number from -9223372036854775808 to 9223372036854775807");
    }
    at = end;
  }
}

ProjectItemsDocument::Property ReadProperty(const pugi::xml_node& node) {
  if (node.first_child()) Refuse(Place(node) + ": a property holds nothing");
  // A missing attribute reads as empty text, so a missing key and an empty one are refused alike.
  const std::string_view key = node.attribute("key").value();
  if (key.empty()) Refuse(Place(node) + ": key is missing");
  // Tested as an attribute, not by its text, so that an empty value is allowed.
  const pugi::xml_attribute valueAttribute = node.attribute("value");
  if (!valueAttribute) Refuse(Place(node) + ": value is missing");
  // No type means text, but an empty type is refused.
  const std::string_view type = node.attribute("type") ? node.attribute("type").value() : "text";
  const std::string_view value = valueAttribute.value();
  ProjectItemsDocument::Property property{ImmutableString(key), SerializeableValue(), false};
  if (type == "text") {
    property.value = SerializeableValue(ToUTF8(value));
  } else if (type == "bool") {
    const auto flag = ParseBool(value);
    if (!flag) Refuse(Place(node) + ": value \"" + std::string(value) + "\" of a bool must be true or false");
    property.value = SerializeableValue(*flag);
  } else {
    Refuse(Place(node) + ": type \"" + std::string(type) + "\" must be text or bool");
  }
  if (const pugi::xml_attribute readOnly = node.attribute("readOnly")) {
    const auto flag = ParseBool(readOnly.value());
    if (!flag) Refuse(Place(node) + ": readOnly \"" + std::string(readOnly.value()) + "\" must be true or false");
    property.readOnly = *flag;
  }
  return property;
}

void AddProperty(std::vector<ProjectItemsDocument::Property>& properties, ProjectItemsDocument::Property property,
                 const pugi::xml_node& owner) {
  for (const auto& existing : properties) {
    // This also catches an attribute and a Property child that use the same key.
    if (existing.key == property.key) Refuse(Place(owner) + ": property " + property.key.ToStdString() + " given twice");
  }
  properties.push_back(std::move(property));
}

ProjectItemsDocument::Item ReadItem(const pugi::xml_node& node) {
  ProjectItemsDocument::Item item;
  const pugi::xml_attribute itemID = node.attribute("itemID");
  if (!itemID) Refuse(Place(node) + ": itemID is missing");
  const auto number = ParseInteger(itemID.value());
  if (!number) {
    Refuse(Place(node) + ": itemID \"" + std::string(itemID.value()) +
           "\" is not a whole number from -9223372036854775808 to 9223372036854775807");
  }
  item.itemID = *number;
  const pugi::xml_attribute guid = node.attribute("guid");
  if (!guid) Refuse(Place(node) + ": guid is missing");
  const auto parsed = nuvcore::utility::Guid::Parse(std::string_view(guid.value()));
  if (!parsed) Refuse(Place(node) + ": guid \"" + std::string(guid.value()) + "\" is not an identifier");
  item.guid = *parsed;
  for (const pugi::xml_attribute& attribute : node.attributes()) {
    const std::string_view name = attribute.name();
    if (name == "itemID" || name == "guid") continue;
    // The name goes on to become a property too, so it is found both in the field and under the
    // key "name".
    if (name == "name") item.name = nuvcore::utility::ToUTF16(attribute.value());
    AddProperty(item.properties, {ImmutableString(name), SerializeableValue(ToUTF8(attribute.value())), false}, node);
  }
  CheckChildren(node, kPropertyName);
  for (const pugi::xml_node& child : node.children(kPropertyName.data())) {
    // Tested before the add, so the 1000th property still fits; those made from attributes count
    // too.
    if (item.properties.size() >= ProjectItemsXmlReader::kMaxPropertiesPerItem) {
      Refuse(Place(node) + ": more than " + std::to_string(ProjectItemsXmlReader::kMaxPropertiesPerItem) +
             " properties");
    }
    AddProperty(item.properties, ReadProperty(child), node);
  }
  return item;
}

pugi::xml_node RootElement(const pugi::xml_document& document) {
  pugi::xml_node root;
  for (const pugi::xml_node& child : document.children()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) Refuse("text outside the root element");
    if (child.type() != pugi::node_element) continue;
    if (root) Refuse("a second root element " + Place(child));
    root = child;
  }
  if (!root) Refuse("no root element");
  // name() gives a char pointer; the string_view on the right makes this a comparison of
  // characters, not of addresses.
  if (root.name() != kRootName) {
    Refuse("the root element is <" + std::string(root.name()) + ">, not <" + std::string(kRootName) + ">");
  }
  return root;
}

}  // namespace

ProjectItemsDocument ProjectItemsXmlReader::Read(std::u8string_view xml) {
  if (xml.empty()) Refuse("the text is empty");
  if (xml.size() > kMaxTextBytes) Refuse("the text is larger than 64 MiB");
  // Keeps its own copy of the text; the nodes and the string views taken from them are valid only
  // while it lives.
  pugi::xml_document document;
  const pugi::xml_parse_result parsed =
      document.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!parsed) {
    Refuse(std::string("not well-formed XML: ") + parsed.description() + " at byte " + std::to_string(parsed.offset));
  }
  const pugi::xml_node root = RootElement(document);
  // Compared as text, so 1.0 or a missing version is refused.
  if (std::string_view(root.attribute("version").value()) != "1") {
    Refuse(Place(root) + ": version \"" + root.attribute("version").value() + "\" must be 1");
  }
  ProjectItemsDocument out;
  for (const pugi::xml_attribute& attribute : root.attributes()) {
    const std::string_view name = attribute.name();
    if (name == "version") continue;
    // Stored under the shared key constant rather than the attribute's own name, once its numbers
    // are checked.
    if (name == "markedForImport") {
      CheckMarkedList(attribute.value());
      AddProperty(out.properties,
                  {kProjectItemMarkedForImportPropertyKey, SerializeableValue(ToUTF8(attribute.value())), false}, root);
      continue;
    }
    AddProperty(out.properties, {ImmutableString(name), SerializeableValue(ToUTF8(attribute.value())), false}, root);
  }
  CheckChildren(root, kItemName);
  // These span all the items and serve only to find duplicates; out.items keeps the order of the
  // text.
  std::set<std::int64_t> numbers;
  std::set<nuvcore::utility::Guid> guids;
  for (const pugi::xml_node& node : root.children(kItemName.data())) {
    // Tested before the read, so 100000 items are accepted and the next is refused.
    if (out.items.size() >= kMaxItems) Refuse("more than " + std::to_string(kMaxItems) + " items");
    ProjectItemsDocument::Item item = ReadItem(node);
    if (!numbers.insert(item.itemID).second) {
      Refuse(Place(node) + ": itemID " + std::to_string(item.itemID) + " is given to two items");
    }
    if (!guids.insert(item.guid).second) Refuse(Place(node) + ": guid " + item.guid.AsStdString() + " is given to two items");
    out.items.push_back(std::move(item));
  }
  return out;
}

}  // namespace Hulm
