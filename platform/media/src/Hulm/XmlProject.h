#pragma once
// A project made from items XML: a root item over the items and the project's own
// properties (the root element's attributes). CompleteLoad marks the load status complete.
// Thread-safe.

#include "Zyl/CountedComponent.h"
#include "Hulm/IProject.h"
#include "Hulm/IPropertyContainer.h"
#include "ProjectItemsDocument.h"
#include "PropertyStore.h"

namespace Hulm {

class XmlProject final : public Zyl::CountedComponent<XmlProject, IProject, IPropertyContainer> {
 public:
  static Zyl::InterfaceRef<IProject> Create(const ProjectItemsDocument& document, const Zyl::StationID& station);

  Zyl::ResultCode CompleteLoad(const Zyl::InterfaceRef<IProjectLoadSupport>& support, bool& outModified) override;
  Zyl::InterfaceRef<IProjectItem> GetRootItem() override { return mRoot; }

  bool GetValue(const nuvcore::utility::ImmutableString& key, SerializeableValue& outValue) override;
  Zyl::ResultCode SetValue(const nuvcore::utility::ImmutableString& key, const SerializeableValue& value,
                           std::uint32_t flags) override;
  void CompleteSet(bool quiet) override;
  bool WouldOverrideReadOnly(const nuvcore::utility::ImmutableString& key, const SerializeableValue& value,
                             std::uint32_t flags) override;
  Zyl::StationID GetStationID() override;

 private:
  XmlProject(const ProjectItemsDocument& document, const Zyl::StationID& station);
  ~XmlProject() override = default;

  const Zyl::InterfaceRef<IProjectItem> mRoot;
  PropertyStore mProperties;
};

}  // namespace Hulm
