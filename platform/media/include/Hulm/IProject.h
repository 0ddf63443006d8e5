#pragma once
// A host project: a tree of items under one root item, and properties of its own
// (through IPropertyContainer). Slots after ZylUnknown's five: 5 CompleteLoad,
// 6 GetRootItem. Thread-safe.
#include "Hulm/IProjectItem.h"
#include "Hulm/IProjectLoadSupport.h"
#include "Zyl/InterfaceRef.h"
#include "Zyl/Results.h"

namespace Hulm {

struct IProject : ZylUnknown {
  static constexpr Zyl::InterfaceID kIID{0xca087e1f, 0x4ba7, 0x42bf, {0x97, 0x76, 0x8a, 0xbc, 0x9d, 0x6b, 0x2a, 0xfa}};

  // Finishes loading the project as the support says and marks its load status
  // complete. outModified tells whether finishing changed the project (it then needs
  // saving). A support made for another project, or none, answers kResult_Failure and
  // changes nothing.
  virtual Zyl::ResultCode CompleteLoad(const Zyl::InterfaceRef<IProjectLoadSupport>& support,
                                       bool& outModified) = 0;  // 5
  // The root item: it holds the project's items (IProjectItemContainer).
  virtual Zyl::InterfaceRef<IProjectItem> GetRootItem() = 0;  // 6
};

}  // namespace Hulm
