#pragma once
// Positions of an MLT profile against a linked clip's own frames and samples, in exact
// integer arithmetic. Profile position P starts at P x den / num seconds, that is at
// P x den x 705,600,000 / num ticks; it shows the clip frame that holds that time, and
// its sound starts at the clip sample nearest to it (halves up, as MLT's own sample
// positions round, but without a floating-point frame rate, so nothing drifts however
// long the clip). Pure functions; any thread.
#include <cstdint>

#include "nuvmediatypes/Time.h"

namespace veyramlt {

// Frames per second as MLT's profiles carry them: num / den.
struct ProfileRate {
  std::int64_t num = 0;
  std::int64_t den = 1;
  bool IsValid() const { return num > 0 && den > 0; }
};

// The samples of one profile position: `count` samples from sample `first`.
struct SampleSpan {
  std::int64_t first = 0;
  std::int64_t count = 0;
};

class ProfileTime {
 public:
  // The clip frame that position `position` shows (floored; may lie outside the clip).
  static std::int64_t ClipFrameAt(ProfileRate profile, nuvmediatypes::FrameRate clipRate, std::int64_t position);
  // The positions that start within the clip's `clipFrames` frames, at most INT32_MAX
  // (MLT's positions are 32-bit); 0 for an invalid rate.
  static std::int64_t Length(ProfileRate profile, nuvmediatypes::FrameRate clipRate, std::int64_t clipFrames);
  // The samples, at the clip's sample rate, that position `position` plays.
  static SampleSpan SamplesOf(ProfileRate profile, nuvmediatypes::FrameRate sampleRate, std::int64_t position);
  // The rate of a clip as MLT's profiles carry one: 705,600,000 over the ticks of a
  // frame, reduced (24000/1001, 30/1); a fraction whose terms exceed 32 bits is the
  // nearest one that fits.
  static ProfileRate RateOf(nuvmediatypes::FrameRate clipRate);
};

}  // namespace veyramlt
