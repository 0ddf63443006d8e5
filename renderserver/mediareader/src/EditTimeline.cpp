/*
 * Works in exact fractions and rounds only at the end, so clips that meet at a sequence frame meet
 * at one sample too.
 */
#include "EditTimeline.h"

#include <algorithm>

#include "RateMath.h"

namespace veyra::mediareader {

const EditClip* VideoClipAt(const MediaEdit& edit, std::int64_t frame) {
  for (auto track = edit.video.rbegin(); track != edit.video.rend(); ++track)
    for (const EditClip& clip : track->clips)
      if (clip.start <= frame && frame < clip.end) return &clip;
  return nullptr;
}

std::int64_t MediaFrameAt(const EditClip& clip, std::int64_t frame, const RatioTime& frameRate) {
  const std::int64_t first = Exact(clip.in).Floor();
  // With in 10, a 24 fps clip in a 30 fps sequence shows, 6 frames after its start, 10 + 6 * 24 /
  // 30 = 14.8, so frame 14.
  const std::int64_t media = (Exact(clip.in) + Exact(frame - clip.start) * Exact(clip.rate) / Exact(frameRate)).Floor();
  if (clip.out <= clip.in) return std::max(media, first);
  return std::clamp(media, first, std::max(first, Exact(clip.out).Ceil() - 1));
}

SampleSpan SoundSpanOf(const EditClip& clip, const RatioTime& frameRate, const RatioTime& sampleRate) {
  const Exact rate(sampleRate);
  const Exact start = Exact(clip.start) / Exact(frameRate);
  SampleSpan span{(start * rate).Ceil(), (Exact(clip.end) / Exact(frameRate) * rate).Ceil()};
  // At 24 fps and 44100 Hz, frame 1 falls at sample 1837.5; rounding up makes 1838 both this
  // clip's end and the next one's first.
  if (clip.out > clip.in) span.end = std::min(span.end, ((start + (Exact(clip.out) - Exact(clip.in)) / Exact(clip.rate)) * rate).Ceil());
  span.end = std::max(span.end, span.first);
  return span;
}

}  // namespace veyra::mediareader
