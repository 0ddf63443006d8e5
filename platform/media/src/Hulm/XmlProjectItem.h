/*
 * Presents one parsed item of a project through four interfaces. Its identity is copied from the
 * document into const members, while its properties live in a PropertyStore that can change later,
 * so the two halves need different care between threads.
 */
#pragma once
// An item of a project made from items XML: its number, identifier, name and
// properties. Everything but the properties is fixed at creation. Thread-safe.
#include "Zyl/CountedComponent.h"
#include "Hulm/IProjectItem.h"
#include "Hulm/IProjectItemGuid.h"
#include "Hulm/IProjectItemRoot.h"
#include "Hulm/IPropertyContainer.h"
#include "ProjectItemsDocument.h"
#include "PropertyStore.h"
#include "Zyl/InterfaceRef.h"

namespace Hulm {

class XmlProjectItem final : public Zyl::CountedComponent<XmlProjectItem, IProjectItemRoot, IProjectItem,
                                                                      IProjectItemGuid, IPropertyContainer> {
 public:
  // Its properties report to the station.
  static Zyl::InterfaceRef<IProjectItem> Create(const ProjectItemsDocument::Item& item, const Zyl::StationID& station);

  // The identity getters take no lock, because the members they read never change after
  // construction.
  std::int64_t GetItemID() override { return mItemID; }
  nuvcore::utility::UTF16String GetName() override { return mName; }
  nuvcore::utility::Guid GetGuid() override { return mGuid; }

  bool GetValue(const nuvcore::utility::ImmutableString& key, SerializeableValue& outValue) override;
  Zyl::ResultCode SetValue(const nuvcore::utility::ImmutableString& key, const SerializeableValue& value,
                           std::uint32_t flags) override;
  void CompleteSet(bool quiet) override;
  bool WouldOverrideReadOnly(const nuvcore::utility::ImmutableString& key, const SerializeableValue& value,
                             std::uint32_t flags) override;
  Zyl::StationID GetStationID() override;

 private:
  XmlProjectItem(const ProjectItemsDocument::Item& item, const Zyl::StationID& station);
  // Private, so outside code can neither delete an item nor put one on the stack; its life follows
  // its reference count.
  ~XmlProjectItem() override = default;

  const std::int64_t mItemID;
  const nuvcore::utility::Guid mGuid;
  const nuvcore::utility::UTF16String mName;
  // The only member that changes after creation. It has its own mutex, so this class needs none,
  // and it keeps the changed keys until the next CompleteSet.
  PropertyStore mProperties;
};

}  // namespace Hulm
