#pragma once
// A project item that holds items (the project's root item, a bin). Slot 5 GetItems.
// Thread-safe.
#include "Hulm/IProjectItem.h"
#include "Zyl/InterfaceRef.h"
#include "nuvcore/utility/SmallBlockAllocator.h"

namespace Hulm {

using ProjectItemVector = nuvcore::utility::SmallBlockAllocator::vector<Zyl::InterfaceRef<IProjectItem>>;

struct IProjectItemContainer : ZylUnknown {
  static constexpr Zyl::InterfaceID kIID{0x1e7f0826, 0xee94, 0x4933, {0x80, 0x2d, 0xaa, 0xa5, 0x91, 0xfb, 0xd8, 0x97}};

  // Appends the items that this container holds directly, in their order, to ioItems;
  // what ioItems held stays in front of them.
  virtual void GetItems(ProjectItemVector& ioItems) = 0;  // 5
};

}  // namespace Hulm
