#pragma once
// The audio side of a source, read so that a failed read can be told from sound.
// Velm::IAudioSource::ReadAtPosition answers 0 whatever became of the block: its callers
// take the buffer as read. A host that must never hand on a block the source could not
// deliver (a file writer, a player) queries this interface beside IAudioSource and
// reads through it; a source without it is read through ReadAtPosition as before.
// Both slots may be called from any host thread; the read may block while the block is
// rendered and is serialised with ReadAtPosition by the implementation.
// Slots after ZylUnknown's five, in order: 5 ReadAtPositionChecked, 6 IsAudioUsable.
#include <cstdint>

#include "Velm/AudioBuffer.h"
#include "Zyl/ZylUnknown.h"
#include "nuvmediatypes/Time.h"

namespace Velm {

struct ICheckedAudioSource : ZylUnknown {
  static constexpr Zyl::InterfaceID kIID{0x3e0b54c2, 0x7a41, 0x4f6d, {0x9c, 0x18, 0x52, 0xd7, 0x0e, 0x6b, 0xa4, 0x91}};

  // The read of IAudioSource::ReadAtPosition, with its true result:
  // 0 the buffer holds the block that begins at inPosition; frames the source did not
  //   deliver keep what the buffer held. At or past the end of the sound the block is
  //   empty and nothing is written: that is the end, not a failure. A source whose sound
  //   the host kind cannot use (IsAudioUsable false) gives silence and 0.
  // negative the block could not be rendered (no render stream could be had, or the
  //   block failed); nothing is written and nothing of the read is kept for the next.
  virtual Zyl::ResultCode ReadAtPositionChecked(void* inOpaque, AudioBuffer& ioBuffer,
                                                nuvmediatypes::TickTime inPosition) = 0;  // 5
  // Whether reads give the source's sound in this host kind: false for a source
  // without sound and for sound this host kind does not take (it reads as silence).
  virtual bool IsAudioUsable() = 0;  // 6
};

}  // namespace Velm
