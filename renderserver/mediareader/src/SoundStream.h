#pragma once
// The sound of a media file as one clip places it in a sequence, at the sequence's
// sample rate: sequence sample s plays the media at the clip's in point plus the time
// from the clip's start to s. At the media's own rate that is media sample s + D (D the
// whole samples between the two starts, rounded down); at another rate libsoxr
// resamples, the media's sample at the clip's first sequence sample (rounded down)
// falling on that sequence sample. A resampler started anywhere starts at a point of
// the clip's common grid of both rates (every R/g sequence samples, M/g media samples)
// a little before, so that a block reads the same whether it is played in order or
// jumped to. Not thread-safe: one thread uses it at a time (the pool lends it).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SoundDecoder.h"
#include "nuvmediatypes/Time.h"

struct soxr;

namespace veyra::mediareader {

using nuvmediatypes::RatioTime;

// Where a clip places its media: the clip's start in sequence frames, its in point in
// clip frames, both rates and the sequence's sample rate.
struct SoundPlacement {
  std::int64_t start = 0;
  RatioTime in{0};
  RatioTime clipRate{30};
  RatioTime frameRate{30};
  RatioTime sampleRate{48000};
  friend bool operator==(const SoundPlacement&, const SoundPlacement&) = default;
};

class SoundStream {
 public:
  // Opens the file's audio stream; throws MediaFailure when it cannot.
  explicit SoundStream(std::string path);
  ~SoundStream();

  std::uint32_t Channels() const { return mDecoder.Channels(); }
  std::int64_t MediaRate() const { return mDecoder.SampleRate(); }

  // Writes sequence samples [first, first + count) of `placement` into `out` (count x
  // Channels() floats). The sequence's sample rate must be whole samples per second.
  void Render(const SoundPlacement& placement, std::int64_t first, std::uint32_t count, float* out);
  // The sequence samples to render before `first` is reached without starting again,
  // or nothing when it would start again.
  std::optional<std::int64_t> ForwardDistance(const SoundPlacement& placement, std::int64_t first) const;

 private:
  struct Anchor {
    std::int64_t output = 0;  // a sequence sample of the clip's grid
    std::int64_t media = 0;   // the media sample that falls on it
  };
  Anchor AnchorOf(const SoundPlacement& placement) const;
  void Restart(const SoundPlacement& placement, std::int64_t first);
  void Produce(std::uint32_t count, float* out);

  SoundDecoder mDecoder;
  std::unique_ptr<soxr, void (*)(soxr*)> mResampler;
  std::optional<SoundPlacement> mPlacement;  // what the resampler runs for
  std::int64_t mNextOutput = 0;              // the sequence sample it makes next
  std::int64_t mNextInput = 0;               // the media sample it takes next
  std::vector<float> mInput;                 // media samples read, not yet taken
  std::size_t mInputTaken = 0;
  std::vector<float> mDiscard;
};

}  // namespace veyra::mediareader
