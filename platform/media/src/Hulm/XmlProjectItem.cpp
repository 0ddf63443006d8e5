/*
 * Copies one parsed item into an object of its own and passes property calls on to its store.
 * Number, identifier and name are set in the constructor, which then fills the store before Create
 * returns the reference.
 */
#include "XmlProjectItem.h"

namespace Hulm {

Zyl::InterfaceRef<IProjectItem> XmlProjectItem::Create(const ProjectItemsDocument::Item& item,
                                                       const Zyl::StationID& station) {
  return Zyl::InterfaceRef<IProjectItem>(new XmlProjectItem(item, station));
}

// The number goes both into the item and into its store, so the two agree. Each property is added
// with its read-only flag, which SetValue has no parameter for.
XmlProjectItem::XmlProjectItem(const ProjectItemsDocument::Item& item, const Zyl::StationID& station)
    : mItemID(item.itemID), mGuid(item.guid), mName(item.name), mProperties(station, item.itemID) {
  for (const auto& property : item.properties) mProperties.Add(property.key, property.value, property.readOnly);
}

bool XmlProjectItem::GetValue(const nuvcore::utility::ImmutableString& key, SerializeableValue& outValue) {
  return mProperties.GetValue(key, outValue);
}

Zyl::ResultCode XmlProjectItem::SetValue(const nuvcore::utility::ImmutableString& key, const SerializeableValue& value,
                                         std::uint32_t flags) {
  return mProperties.SetValue(key, value, flags);
}

void XmlProjectItem::CompleteSet(bool quiet) { mProperties.CompleteSet(quiet); }

bool XmlProjectItem::WouldOverrideReadOnly(const nuvcore::utility::ImmutableString& key,
                                           const SerializeableValue& value, std::uint32_t flags) {
  return mProperties.WouldOverrideReadOnly(key, value, flags);
}

Zyl::StationID XmlProjectItem::GetStationID() { return mProperties.GetStationID(); }

}  // namespace Hulm
