#pragma once
// Frame rendering in the background: start, cancel and ask about a render; the frame
// itself is then fetched with IVideoSource::GetFrame. Every slot may be called from any
// host thread at any time and none of them waits for a render.
// Slots after ZylUnknown's five, in order: 5 AsyncSlot5 (bool), 6 AsyncSlot6 (as 7),
// 7 StartFrameRender, 8 AsyncSlot8 (as 9), 9 CancelFrameRender, 10 IsFrameRenderPending.
#include <cstdint>

#include "Hulm/RenderParameters.h"
#include "Quor/BinaryData.h"
#include "Zyl/ZylUnknown.h"
#include "nuvmediatypes/Time.h"

namespace Hulm {

struct IAsyncVideoSource : ZylUnknown {
  static constexpr Zyl::InterfaceID kIID{0x0816982d, 0x2df9, 0x4527, {0xaf, 0x4f, 0x3c, 0x7f, 0x88, 0xe6, 0xd0, 0xf9}};

  virtual bool AsyncSlot5() = 0;  // 5
  virtual Zyl::ResultCode AsyncSlot6(nuvmediatypes::TickTime inTime, const RenderParameters* inParameters,
                                     const Quor::BinaryData& inPrefs) = 0;  // 6
  virtual Zyl::ResultCode StartFrameRender(nuvmediatypes::TickTime inTime, const RenderParameters* inParameters,
                                           const Quor::BinaryData& inPrefs) = 0;  // 7
  virtual void AsyncSlot8(nuvmediatypes::TickTime inTime, const RenderParameters* inParameters,
                          const Quor::BinaryData& inPrefs) = 0;  // 8
  virtual void CancelFrameRender(nuvmediatypes::TickTime inTime, const RenderParameters* inParameters,
                                 const Quor::BinaryData& inPrefs) = 0;  // 9
  // The third argument is the host's (unused by renderers here).
  virtual bool IsFrameRenderPending(nuvmediatypes::TickTime inTime, const RenderParameters* inParameters,
                                    std::int32_t inReserved, const Quor::BinaryData& inPrefs) = 0;  // 10
};

}  // namespace Hulm
