#pragma once
// Whether an imported clip depends on a given item (directly or through a link).
// Slots after ZylUnknown's five: 5 HasCircularDependency. May block; any thread.
#include "Zyl/ZylUnknown.h"
#include "nuvcore/utility/Guid.h"

namespace Hulm {

struct ICircularDependencyOwner : ZylUnknown {
  static constexpr Zyl::InterfaceID kIID{0x04cf783b, 0x375f, 0x4299, {0x98, 0xb3, 0x3e, 0x4d, 0x41, 0xfa, 0x94, 0xe0}};

  virtual bool HasCircularDependency(const nuvcore::utility::Guid& inItemID) = 0;  // 5
};

}  // namespace Hulm
