#pragma once
// The root item of a project made from items XML: number 0, holding the project's
// items in document order. Fixed at creation; thread-safe.
#include "Zyl/CountedComponent.h"
#include "Hulm/IProjectItem.h"
#include "Hulm/IProjectItemContainer.h"
#include "Hulm/IProjectItemRoot.h"
#include "Zyl/InterfaceRef.h"

namespace Hulm {

class XmlRootItem final
    : public Zyl::CountedComponent<XmlRootItem, IProjectItemRoot, IProjectItem, IProjectItemContainer> {
 public:
  static Zyl::InterfaceRef<IProjectItem> Create(nuvcore::utility::UTF16String name, ProjectItemVector items) {
    return Zyl::InterfaceRef<IProjectItem>(new XmlRootItem(std::move(name), std::move(items)));
  }

  std::int64_t GetItemID() override { return 0; }
  nuvcore::utility::UTF16String GetName() override { return mName; }
  void GetItems(ProjectItemVector& ioItems) override { ioItems.insert(ioItems.end(), mItems.begin(), mItems.end()); }

 private:
  XmlRootItem(nuvcore::utility::UTF16String name, ProjectItemVector items)
      : mName(std::move(name)), mItems(std::move(items)) {}
  ~XmlRootItem() override = default;

  const nuvcore::utility::UTF16String mName;
  const ProjectItemVector mItems;
};

}  // namespace Hulm
