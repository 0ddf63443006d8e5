#pragma once
// Metadata of an imported clip: times, picture properties, XMP, content identifier.
// Every slot may be called from any host thread at any time; ReadXMP may block.
//
// Slots after ZylUnknown's five, in order (MetaDataSlotN: the host defines the meaning):
//   5 MetaDataSlot5 (bool)    6 MetaDataSlot6 (result)   7 GetStartTime
//   8 MetaDataSlot8 (8-byte)  9 MetaDataSlot9 (UTF-16)  10 MetaDataSlot10 (UTF-16)
//  11 MetaDataSlot11 (UTF-16) 12 IsDropFrame            13 MetaDataSlot13 (bool)
//  14 GetPixelAspectRatio    15 GetFieldType            16 MetaDataSlot16 (bool)
//  17 MetaDataSlot17 (two interface references)         18 MetaDataSlot18 (result)
//  19 MetaDataSlot19 (result) 20 ReadXMP                21 MetaDataSlot21 (result)
//  22 MetaDataSlot22 (vector) 23 MetaDataSlot23 (bool)  24 GetContentIdentifier
//  25 GetStationID           26 MetaDataSlot26 (bool)
#include <cstdint>
#include <vector>

#include "Quor/BinaryData.h"
#include "Zyl/InterfaceRef.h"
#include "Zyl/ZylUnknown.h"
#include "nuvcore/utility/Guid.h"
#include "nuvcore/utility/ImmutableString.h"
#include "nuvcore/utility/Strings.h"
#include "nuvmediatypes/Time.h"
#include "nuvmediatypes/VideoTypes.h"

namespace Hulm {

struct IMediaMetaData : ZylUnknown {
  static constexpr Zyl::InterfaceID kIID{0x45b71750, 0x37dd, 0x4531, {0x8a, 0xe8, 0x72, 0x0b, 0xb4, 0xf4, 0xb1, 0x06}};

  virtual bool MetaDataSlot5() = 0;  // 5
  virtual Zyl::ResultCode MetaDataSlot6() = 0;  // 6
  virtual nuvmediatypes::TickTime GetStartTime() = 0;  // 7
  virtual std::int64_t MetaDataSlot8() = 0;  // 8
  virtual nuvcore::utility::UTF16String MetaDataSlot9() = 0;  // 9
  virtual nuvcore::utility::UTF16String MetaDataSlot10() = 0;  // 10
  virtual nuvcore::utility::UTF16String MetaDataSlot11() = 0;  // 11
  virtual bool IsDropFrame() = 0;  // 12
  virtual bool MetaDataSlot13() = 0;  // 13
  virtual nuvmediatypes::PixelAspectRatio GetPixelAspectRatio() = 0;  // 14
  virtual nuvmediatypes::FieldType GetFieldType() = 0;  // 15
  virtual bool MetaDataSlot16() = 0;  // 16
  // Both references are released by the implementation.
  virtual Zyl::ResultCode MetaDataSlot17(Zyl::InterfaceRef<ZylUnknown> inFirst,
                                         Zyl::InterfaceRef<ZylUnknown> inSecond) = 0;  // 17
  virtual Zyl::ResultCode MetaDataSlot18() = 0;  // 18
  virtual Zyl::ResultCode MetaDataSlot19() = 0;  // 19
  // The clip's XMP packet into outPacket. The first three arguments are the host's
  // (not used by importers here).
  virtual Zyl::ResultCode ReadXMP(std::int32_t inArg1, std::int32_t inArg2, std::int32_t inArg3,
                                  Quor::BinaryData& outPacket) = 0;  // 20
  virtual Zyl::ResultCode MetaDataSlot21() = 0;  // 21
  virtual std::vector<nuvcore::utility::UTF16String> MetaDataSlot22() = 0;  // 22
  virtual bool MetaDataSlot23() = 0;  // 23
  virtual Zyl::ResultCode GetContentIdentifier(nuvcore::utility::Guid& outIdentifier) = 0;  // 24
  virtual nuvcore::utility::ImmutableString GetStationID() = 0;  // 25
  virtual bool MetaDataSlot26() = 0;  // 26
};

}  // namespace Hulm
