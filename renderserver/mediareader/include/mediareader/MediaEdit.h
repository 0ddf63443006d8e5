#pragma once
// An edit as the media reader plays it: tracks of clips, each a span of the sequence
// that shows (or sounds) a span of one media file. Only what plays is in it: disabled
// tracks and clips are left out by whoever builds it. Immutable once built; shared
// between threads.
#include <cstdint>
#include <string>
#include <vector>

#include "nuvmediatypes/Time.h"

namespace veyra::mediareader {

using nuvmediatypes::RatioTime;

struct EditClip {
  // Sequence frames, start included, end excluded.
  std::int64_t start = 0;
  std::int64_t end = 0;
  // The media frame (at `rate`) shown at start and the one at end: whole numbers, or a
  // fraction where an edit point moved by no whole number of frames. out <= in means
  // "up to the end of the media".
  RatioTime in{0};
  RatioTime out{0};
  RatioTime rate{30};  // the clip's own frame rate, in which in and out count
  std::string path;    // the media file
  std::string name;    // for trace lines
  std::uint32_t clipID = 0;
  // Sound: the one channel of the file the clip plays, from 1 (a stereo file split into
  // a clip a channel), heard on sequence channel (sourceChannel - 1) modulo the
  // sequence's channels; 0 plays every channel of the file.
  std::uint32_t sourceChannel = 0;
};

struct EditTrack {
  std::vector<EditClip> clips;  // in any order; clips of one track do not overlap
};

struct MediaEdit {
  RatioTime frameRate{30};           // the sequence's frames per second
  std::vector<EditTrack> video;      // bottom track first: where tracks overlap, the last one shows
  std::vector<EditTrack> audio;      // every track sounds; their clips are summed
};

}  // namespace veyra::mediareader
