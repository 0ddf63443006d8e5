#pragma once
// The audio side of a source: format, and reads of one block at a position.
// Every slot may be called from any host thread; ReadAtPosition may block while the
// block is rendered and is serialised by the implementation.
// Slots after ZylUnknown's five, in order: 5 GetSampleRate, 6 GetChannelType,
// 7 GetNumChannels, 8 GetChannelLayout, 9 GetFixedTypeCode, 10 ReadAtPosition,
// 11 GetOptionalInterface.
#include <cstdint>

#include "Velm/AudioBuffer.h"
#include "Zyl/ZylUnknown.h"
#include "nuvmediatypes/AudioTypes.h"
#include "nuvmediatypes/Time.h"

namespace Velm {

struct IAudioSource : ZylUnknown {
  static constexpr Zyl::InterfaceID kIID{0xa8b93d59, 0x66d6, 0x4b33, {0xb8, 0xd3, 0xa3, 0xfc, 0x25, 0x51, 0x30, 0xd4}};

  // Duration of one sample, in ticks.
  virtual nuvmediatypes::FrameRate GetSampleRate() = 0;  // 5
  // 0 mono (label 0), 1 stereo (100, 101), 2 legacy 5.1, 3 32 channels, -1 any other layout.
  virtual std::int32_t GetChannelType() = 0;  // 6
  virtual std::uint32_t GetNumChannels() = 0;  // 7
  virtual nuvmediatypes::AudioChannelLayout GetChannelLayout() = 0;  // 8
  virtual std::int32_t GetFixedTypeCode() = 0;  // 9
  // Fills ioBuffer with the block that begins at inPosition. inOpaque is the host's and
  // is not read. Frames the source does not deliver keep what the buffer held.
  virtual Zyl::ResultCode ReadAtPosition(void* inOpaque, AudioBuffer& ioBuffer,
                                         nuvmediatypes::TickTime inPosition) = 0;  // 10
  // An 8-byte result: an interface pointer without a reference, or null.
  virtual ZylUnknown* GetOptionalInterface() = 0;  // 11
};

}  // namespace Velm
