#pragma once
// Small media files whose pictures code their own frame index and whose sound is a
// known tone, written with the FFmpeg libraries: for the tests, the benchmarks, the fuzz
// seeds and the demo, which check what the media reader gives against what they wrote.
//
// The picture of frame i is split into a left and a right half; the left half codes
// (i / 64) % 64 and the right half i % 64, each a "digit" d as one flat colour: red,
// green and blue take levels kLevels[(d >> 4) & 3], kLevels[(d >> 2) & 3] and
// kLevels[d & 3]. So the code survives lossy coding, scaling and colour conversion: a
// pixel well inside a half gives its digit back by the nearest level. A lossless file
// (FFV1) may add a texture of -8 to +8 to every channel (SampleTexture), so that a test
// can check every pixel exactly. Channel c of the sound is a sine of frequencies[c]
// Hz at `amplitude`, phase 0 at the file's first sample. Thread-safe.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "nuvmediatypes/Time.h"

namespace veyra::samplemedia {

using nuvmediatypes::RatioTime;

inline constexpr std::array<std::uint8_t, 4> kLevels{24, 92, 160, 228};

struct SampleVideo {
  enum class Codec {
    Ffv1Bgra,     // lossless, 8-bit BGRA pictures
    Ffv1Yuv420,   // lossless coding of 4:2:0 pictures (the colour conversion is not)
    Mpeg4,        // MPEG-4 Part 2, long GOP with B-frames
  };
  Codec codec = Codec::Ffv1Bgra;
  std::int32_t width = 64;
  std::int32_t height = 36;
  RatioTime rate{25};  // frames per second
  std::int32_t frames = 25;
  std::int32_t gop = 12;        // MPEG-4: pictures from one keyframe to the next
  std::int32_t bFrames = 2;     // MPEG-4: B-frames between references
  bool textured = false;        // FFV1: the -8..+8 texture on every channel
  RatioTime start{0};           // the first picture's presentation time, in seconds
  std::vector<RatioTime> times;  // when not empty: each picture's time in seconds (a varying rate)
  std::int32_t fieldOrder = 0;   // 0 progressive, 1 top field first, 2 bottom field first
  std::int32_t oddRowsAhead = 0;  // the odd rows (the bottom field) code the frame index plus this
  // For eyes (the demo): the frame index in white digits in the lower left quarter, below
  // the rows a reader of the code looks at.
  bool numbered = false;
  std::array<std::int32_t, 2> sampleAspect{1, 1};
  std::int32_t threads = 1;      // encoder threads; 0 lets libavcodec choose
};

struct SampleSound {
  std::int32_t rate = 48000;
  std::vector<double> frequencies{1000.0};  // one a channel
  double amplitude = 0.5;
  RatioTime seconds{1};
};

// Writes a media file with the given streams (at least one); the container follows the
// file's extension (.mov, .mkv, .avi, .nut, .wav). Throws std::runtime_error naming the
// file and the step that failed.
void WriteSampleMedia(const std::string& path, const std::optional<SampleVideo>& video, const std::optional<SampleSound>& sound);

// The colour (blue, green, red) of a digit 0..63.
std::array<std::uint8_t, 3> DigitColour(std::int32_t digit);
// The digit of a colour: each channel's nearest level.
std::int32_t DigitOf(std::uint8_t blue, std::uint8_t green, std::uint8_t red);
// The frame index (modulo 4096) that a left-half and a right-half digit code.
inline std::int64_t IndexOfDigits(std::int32_t left, std::int32_t right) { return std::int64_t(left) * 64 + right; }
// The texture a textured picture adds at (x, y) of frame `index`, -8 to +8.
std::int32_t SampleTexture(std::int64_t index, std::int32_t x, std::int32_t y, std::int32_t channel);
// Pixel (x, y) of frame `index` of a width-wide picture, as blue, green, red (an odd row
// y codes index + oddRowsAhead).
std::array<std::uint8_t, 3> SamplePixel(std::int64_t index, std::int32_t x, std::int32_t y, std::int32_t width, bool textured,
                                        std::int32_t oddRowsAhead = 0);

}  // namespace veyra::samplemedia
