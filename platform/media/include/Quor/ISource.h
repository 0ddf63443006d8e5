#pragma once
// The host's source of a clip's media: what the importer hands out for video and audio.
// Slots after ZylUnknown's five, in order: 5 GetDuration, 6 SourceSlot6, 7 SourceSlot7.
// Every slot may be called from any thread at any time.
#include "Quor/OpaqueValue.h"
#include "Zyl/InterfaceRef.h"
#include "Zyl/ZylUnknown.h"
#include "nuvmediatypes/Time.h"

namespace Quor {

struct ISource : ZylUnknown {
  static constexpr Zyl::InterfaceID kIID{0xa6834cf6, 0xa78d, 0x4b18, {0x88, 0xaf, 0x93, 0x39, 0xd2, 0xd6, 0xdb, 0xa8}};

  // Slot 5: length of the clip.
  virtual nuvmediatypes::TickTime GetDuration() = 0;
  // Slot 6: a 4-byte value object whose meaning is the host's.
  virtual OpaqueValue4 SourceSlot6() = 0;
  // Slot 7: a new reference to the object's ISource part.
  virtual Zyl::InterfaceRef<ISource> SourceSlot7() = 0;
};

}  // namespace Quor
