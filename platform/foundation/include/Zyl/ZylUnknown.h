#pragma once
// The root of every component interface. Slot order is fixed:
// 0 AddRef, 1 Release, 2 destructor, 3 QueryInterface, 4 QueryInterfaceNoAddRef.
// Every interface type carries its identifier as `static constexpr Guid kIID`.
#include <cstdint>

#include "Zyl/Results.h"
#include "nuvcore/utility/Guid.h"

namespace Zyl {

using InterfaceID = nuvcore::utility::Guid;

struct ZylUnknown {
  static constexpr InterfaceID kIID{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

  virtual std::int32_t AddRef() = 0;
  virtual std::int32_t Release() = 0;
  virtual ~ZylUnknown() = default;
  // The answer carries a new reference.
  virtual ResultCode QueryInterface(const InterfaceID& iid, void** out) = 0;
  // The caller hands over its own reference; nothing is added. A missing interface
  // writes null and answers kResult_NoInterface; a null `out` answers kResult_Failure.
  virtual ResultCode QueryInterfaceNoAddRef(const InterfaceID& iid, void** out) = 0;
};

}  // namespace Zyl

using Zyl::ZylUnknown;
