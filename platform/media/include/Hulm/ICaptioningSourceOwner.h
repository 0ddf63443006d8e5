#pragma once
// An object that can hand out a captioning source for its clip.
// Slots after ZylUnknown's five: 5 GetCaptioningSource. May block; any thread.
#include "Hulm/ICaptioningSource.h"
#include "Zyl/InterfaceRef.h"
#include "Zyl/ZylUnknown.h"

namespace Hulm {

struct ICaptioningSourceOwner : ZylUnknown {
  static constexpr Zyl::InterfaceID kIID{0x5934ba56, 0x6a95, 0x4439, {0xa5, 0x8e, 0x4e, 0x58, 0xdc, 0x4a, 0xb1, 0x57}};

  // The clip's captions; empty when it has none.
  virtual Zyl::InterfaceRef<ICaptioningSource> GetCaptioningSource() = 0;  // 5
};

}  // namespace Hulm
