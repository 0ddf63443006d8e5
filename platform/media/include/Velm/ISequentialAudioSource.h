#pragma once
// Reading a source's audio block after block from the start.
// Slots after ZylUnknown's five, in order: 5 GetSequentialFlagA, 6 GetSequentialFlagB,
// 7 ReadNext. ReadNext may block while the block is rendered; callers serialise their
// own sequential reads of one source.
#include "Velm/AudioBuffer.h"
#include "Zyl/ZylUnknown.h"

namespace Velm {

struct ISequentialAudioSource : ZylUnknown {
  static constexpr Zyl::InterfaceID kIID{0xa50563b2, 0x9c3a, 0x40c6, {0x9e, 0xce, 0xa4, 0x0f, 0x99, 0xed, 0x3e, 0x5c}};

  virtual bool GetSequentialFlagA() = 0;  // 5
  virtual bool GetSequentialFlagB() = 0;  // 6
  // The next block into ioBuffer; with inRestart the stream first starts again at time
  // zero. inOpaque is the host's and is not read.
  virtual Zyl::ResultCode ReadNext(void* inOpaque, AudioBuffer& ioBuffer, bool inRestart) = 0;  // 7
};

}  // namespace Velm
