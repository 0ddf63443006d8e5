#pragma once
// A piece of media in the host's back-end. Slot 5 GetImporterID answers the identifier
// of the importer that made it. Any thread.
#include "Zyl/ZylUnknown.h"
#include "nuvcore/utility/Guid.h"

namespace Hulm {

struct IMedia : ZylUnknown {
  static constexpr Zyl::InterfaceID kIID{0x9e23dd30, 0xc5b2, 0x417b, {0xbe, 0xbe, 0xd4, 0x61, 0xea, 0x37, 0xc7, 0xa8}};

  virtual nuvcore::utility::Guid GetImporterID() = 0;  // 5
};

}  // namespace Hulm
