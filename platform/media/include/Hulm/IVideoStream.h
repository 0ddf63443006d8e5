#pragma once
// A video stream of the host's media back-end: what the host's smart rendering pulls
// a clip's pictures through. Slots after ZylUnknown's five: 5 GetVideoSource.
// Any thread.
#include "Hulm/IVideoSource.h"
#include "Zyl/InterfaceRef.h"
#include "Zyl/ZylUnknown.h"

namespace Hulm {

struct IVideoStream : ZylUnknown {
  static constexpr Zyl::InterfaceID kIID{0x5d0e7a41, 0x92c3, 0x4f6e, {0xb1, 0x08, 0x4a, 0x7d, 0x3e, 0x21, 0xc9, 0x5b}};

  // Slot 5: the video source the stream renders from (a new reference).
  virtual Zyl::InterfaceRef<IVideoSource> GetVideoSource() = 0;
};

}  // namespace Hulm
