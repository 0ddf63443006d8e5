#pragma once
// Captions of a clip, as timed cues in time order. The cues never change once the
// source exists, so every slot may be called from any thread at any time.
// Slots after ZylUnknown's five: 5 GetCueCount, 6 GetCue.
#include <cstdint>

#include "Zyl/ZylUnknown.h"
#include "nuvcore/utility/Strings.h"
#include "nuvmediatypes/Time.h"

namespace Hulm {

struct ICaptioningSource : ZylUnknown {
  static constexpr Zyl::InterfaceID kIID{0x400ff523, 0x0325, 0x4e27, {0x84, 0x86, 0x0d, 0x54, 0x46, 0xa9, 0x90, 0x9d}};

  virtual std::uint32_t GetCueCount() = 0;  // 5
  // Cue inIndex (0-based): shown from outStart up to outEnd. An index out of range
  // answers kResult_Failure and leaves the outputs untouched.
  virtual Zyl::ResultCode GetCue(std::uint32_t inIndex, nuvmediatypes::TickTime& outStart,
                                 nuvmediatypes::TickTime& outEnd, nuvcore::utility::UTF16String& outText) = 0;  // 6
};

}  // namespace Hulm
