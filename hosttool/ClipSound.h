#pragma once
// Writing a linked clip's sound to a WAV file the way a host reads it: through the media
// info's conformed audio source at the wanted rate, block after block.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "LinkedClip.h"
#include "nuvmediatypes/Time.h"

namespace veyrahost {

struct SoundRequest {
  std::string out;                       // the WAV file to write
  std::int64_t fromTicks = 0;            // where to start, from the clip's start (not negative)
  std::string fromText = "0";            // the start as the user wrote it, for messages
  std::optional<std::int64_t> lengthTicks;  // how long (above 0); to the clip's end when absent
  std::optional<std::int32_t> rate;      // samples per second; the clip's own when absent
};

struct SoundWritten {
  std::uint32_t channels = 0;
  std::int32_t rate = 0;                    // the header's rate: sampleRate to the nearest Hz
  nuvmediatypes::FrameRate sampleRate;      // the rate the samples were produced at
  std::int64_t frames = 0;
  bool rf64 = false;                        // written as RF64: the data passed 4 GiB
};

// Why the sound of a clip with `channels` channels is silence in `hostKind`:
// "host kind 5 takes no 32-channel sound (host kinds 8 and 11 do); its reads give silence".
std::string UnusableSoundText(std::int32_t hostKind, std::size_t channels);

// Sample rates the host's clock gives exactly (705,600,000 ticks per second divide by them).
bool IsExactSampleRate(std::int64_t rate);

// Writes the sound with a progress bar on standard error. --from is floored to the
// sample that holds it; --seconds is rounded to the nearest number of samples, at the
// rate the samples are produced at (the clip's own as the plug-in reports it, which
// need not be a whole number of samples per second, or the asked one). Throws HostError when the
// clip has no sound, the host kind cannot use its sound, the span lies outside it,
// reading fails or the file cannot be written (an incomplete file is removed). Notes go
// to `notes` before the file is written: --seconds cut at the end of the sound, and the
// size of an output of 1 GiB or more (RF64 past 4 GiB).
SoundWritten WriteClipSound(const LinkedClip& clip, const SoundRequest& request, std::ostream& notes);

// One line saying what was written: "FILE: 2 channels, 48000 Hz, 10 s of "NAME"".
void PrintSoundWritten(const LinkedClip& clip, const SoundRequest& request, const SoundWritten& written,
                       std::ostream& out);

}  // namespace veyrahost
