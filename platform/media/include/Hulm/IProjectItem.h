#pragma once
// An item of a host project (a clip, a sequence, a bin). Slot 5 GetName.
// Its other sides are reached by query: IProjectItemRoot (the ZylUnknown query),
// IProjectItemGuid, IProjectItemContainer (bins and the root item), IPropertyContainer.
// Thread-safe.
#include "Zyl/ZylUnknown.h"
#include "nuvcore/utility/Strings.h"

namespace Hulm {

struct IProjectItem : ZylUnknown {
  static constexpr Zyl::InterfaceID kIID{0x235cf3c5, 0x1982, 0x4ef7, {0xa8, 0xe5, 0xfc, 0xc1, 0xc9, 0x0f, 0x6c, 0x53}};

  virtual nuvcore::utility::UTF16String GetName() = 0;  // 5
};

}  // namespace Hulm
