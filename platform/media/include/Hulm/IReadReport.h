#pragma once
// Why the back-end could not make an object from a text. Slot 5 GetMessage: one
// sentence naming the place and the rule broken. Thread-safe.
#include "Zyl/ZylUnknown.h"
#include "nuvcore/utility/Strings.h"

namespace Hulm {

struct IReadReport : ZylUnknown {
  static constexpr Zyl::InterfaceID kIID{0x7aa7c46c, 0x63e3, 0x4f85, {0xb3, 0x16, 0x4f, 0xd9, 0x7c, 0x7e, 0x3d, 0x44}};

  virtual nuvcore::utility::UTF8String GetMessage() = 0;  // 5
};

}  // namespace Hulm
