#pragma once
// Where an edit's clips fall: which clip shows at a sequence frame, the media frame it
// shows there, and the sequence samples a clip sounds. Exact (no floating point); pure.
#include <cstdint>

#include "mediareader/MediaEdit.h"

namespace veyra::mediareader {

// The clip of the topmost video track that covers sequence frame `frame` (start <=
// frame < end), or null.
const EditClip* VideoClipAt(const MediaEdit& edit, std::int64_t frame);

// The media frame `clip` shows at sequence frame `frame`: in + (frame - start) sequence
// frames counted in clip frames, rounded down, and kept before out.
std::int64_t MediaFrameAt(const EditClip& clip, std::int64_t frame, const RatioTime& frameRate);

// The sequence samples [first, end) at `sampleRate` that `clip` sounds: those whose time
// lies within both its span of the sequence and its span of the media.
struct SampleSpan {
  std::int64_t first = 0;
  std::int64_t end = 0;
};
SampleSpan SoundSpanOf(const EditClip& clip, const RatioTime& frameRate, const RatioTime& sampleRate);

}  // namespace veyra::mediareader
