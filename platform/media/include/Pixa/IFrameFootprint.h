#pragma once
// What a frame keeps of memory, when that is more than its pixels: a frame in a
// shared-memory block keeps the whole block (whole pages, with the block's header, and
// perhaps made for a larger frame). The frame cache counts this against its budget
// instead of GetDataSize, so that the budget bounds the memory cached frames hold.
// Stand-in extension, found through QueryInterface on a Quor::IVideoFrame. Any thread.
// Slots after ZylUnknown's five: 5 GetFootprintBytes.
#include <cstddef>

#include "Zyl/ZylUnknown.h"

namespace Pixa {

struct IFrameFootprint : ZylUnknown {
  static constexpr Zyl::InterfaceID kIID{0xc4fc2cf0, 0xaf2e, 0x426f, {0x92, 0x00, 0x84, 0x7c, 0xb9, 0x2f, 0x45, 0x30}};

  // Slot 5: the bytes of memory the frame keeps while it lives.
  virtual std::size_t GetFootprintBytes() = 0;
};

}  // namespace Pixa
