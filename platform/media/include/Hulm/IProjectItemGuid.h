#pragma once
// The identifier of a project item as its application knows it. Slot 5 GetGuid.
// Thread-safe.
#include "Zyl/ZylUnknown.h"
#include "nuvcore/utility/Guid.h"

namespace Hulm {

struct IProjectItemGuid : ZylUnknown {
  static constexpr Zyl::InterfaceID kIID{0x333590d5, 0x0d6a, 0x47f3, {0xb1, 0x74, 0x90, 0x54, 0xba, 0x03, 0x35, 0xb3}};

  virtual nuvcore::utility::Guid GetGuid() = 0;  // 5
};

}  // namespace Hulm
