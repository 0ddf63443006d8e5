#pragma once
// An audio source the host keeps in its audio source pool: a clip's audio at one fixed
// sample rate, read by sample index. Every slot may be called from any thread;
// ReadSamples may block while the clip's audio is rendered and is serialised per object.
// Slots after ZylUnknown's five, in order: 5 GetSampleRate, 6 GetNumChannels,
// 7 GetChannelLayout, 8 GetSampleCount, 9 ReadSamples, 10 GetDisplayName,
// 11 GetMediaPath.
#include <cstdint>

#include "Velm/AudioBuffer.h"
#include "Zyl/ZylUnknown.h"
#include "nuvcore/utility/Strings.h"
#include "nuvmediatypes/AudioTypes.h"
#include "nuvmediatypes/Time.h"

namespace Velm {

struct IAudioSourceFile : ZylUnknown {
  static constexpr Zyl::InterfaceID kIID{0xa7bf8093, 0x44ad, 0x4a83, {0x8c, 0xfc, 0x16, 0xe7, 0xd6, 0x73, 0xa2, 0x27}};

  // The rate of the samples this file delivers (duration of one sample in ticks).
  virtual nuvmediatypes::FrameRate GetSampleRate() = 0;  // 5
  virtual std::uint32_t GetNumChannels() = 0;  // 6
  virtual nuvmediatypes::AudioChannelLayout GetChannelLayout() = 0;  // 7
  // Length in samples at GetSampleRate.
  virtual std::int64_t GetSampleCount() = 0;  // 8
  // Fills every frame of ioBuffer with the samples from inStartSample on; samples before
  // 0 or from GetSampleCount on are silence. Channels of ioBuffer beyond GetNumChannels
  // are left alone; a buffer with fewer channels receives the first ones. Answers 0, or a
  // negative code when the clip's audio could not be read (the buffer then holds silence
  // where it could not be read).
  virtual Zyl::ResultCode ReadSamples(std::int64_t inStartSample, AudioBuffer& ioBuffer) = 0;  // 9
  // Name for the host's user interface.
  virtual nuvcore::utility::UTF16String GetDisplayName() = 0;  // 10
  virtual nuvcore::utility::UTF16String GetMediaPath() = 0;  // 11
};

}  // namespace Velm
