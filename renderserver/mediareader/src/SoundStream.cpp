/*
 * Maps sequence samples to media samples and renders them, by a plain shifted read when both rates
 * agree and through a soxr resampler when they differ. The resampler keeps running from one Render
 * to the next as long as the placement is the same and the position moves on by no more than a
 * second; otherwise Restart builds a new one at a grid point before the asked sample. mNextOutput
 * and mNextInput say where both sides stand and must advance together with what soxr makes and is
 * fed.
 */
#include "SoundStream.h"

#include <soxr.h>

#include <algorithm>
#include <numeric>

#include "MediaFailure.h"
#include "RateMath.h"

namespace veyra::mediareader {

namespace {

constexpr std::size_t kChunkFrames = 4096;

void DeleteResampler(soxr* resampler) {
  if (resampler) soxr_delete(resampler);
}

// A fractional rate is cut to whole samples, 48000000/1001 becoming 47952, and the floor of 1
// keeps later divisions off zero.
std::int64_t WholeRate(const RatioTime& rate) { return std::max<std::int64_t>(1, Exact(rate).Floor()); }

// The whole media samples from sequence sample s to the media sample it plays, at the
// media's own rate: in/clipRate - start/frameRate seconds, rounded down.
std::int64_t SampleOffset(const SoundPlacement& placement, std::int64_t rate) {
  // An in point at 1 s and a clip start at 2 s give -48000 at 48 kHz, so sequence sample 96000
  // plays media sample 48000.
  return ((Exact(placement.in) / Exact(placement.clipRate) - Exact(placement.start) / Exact(placement.frameRate)) * Exact(rate)).Floor();
}

}  // namespace

SoundStream::SoundStream(std::string path) : mDecoder(std::move(path)), mResampler(nullptr, &DeleteResampler) {}

SoundStream::~SoundStream() = default;

SoundStream::Anchor SoundStream::AnchorOf(const SoundPlacement& placement) const {
  const Exact rate(WholeRate(placement.sampleRate));
  Anchor anchor;
  // The first sample not before the clip's start: frame 1 at 30000/1001 and 48 kHz falls at
  // 1601.6, so 1602. The media position below is then taken at 1602, not at 1601.6.
  anchor.output = (Exact(placement.start) / Exact(placement.frameRate) * rate).Ceil();
  const Exact seconds = Exact(placement.in) / Exact(placement.clipRate) + Exact(anchor.output) / rate -
                        Exact(placement.start) / Exact(placement.frameRate);
  anchor.media = (seconds * Exact(MediaRate())).Floor();
  return anchor;
}

std::optional<std::int64_t> SoundStream::ForwardDistance(const SoundPlacement& placement, std::int64_t first) const {
  const std::int64_t rate = WholeRate(placement.sampleRate);
  if (rate == MediaRate()) {
    if (mDecoder.ReadsOnAt(first + SampleOffset(placement, rate))) return 0;
    return std::nullopt;
  }
  // Output cannot go back, and more than a second ahead a new start is preferred to rendering the
  // way there.
  if (!mResampler || mPlacement != placement || first < mNextOutput || first - mNextOutput > rate) return std::nullopt;
  return first - mNextOutput;
}

void SoundStream::Render(const SoundPlacement& placement, std::int64_t first, std::uint32_t count, float* out) {
  const std::int64_t rate = WholeRate(placement.sampleRate);
  if (rate == MediaRate()) {
    mDecoder.Read(first + SampleOffset(placement, rate), count, out);
    return;
  }
  // This tests for an absent distance; a distance of 0 is present and goes on without a restart.
  if (!ForwardDistance(placement, first)) Restart(placement, first);
  // Up to the asked sample, what the resampler makes is not wanted.
  while (mNextOutput < first) {
    const auto skip = static_cast<std::uint32_t>(std::min<std::int64_t>(first - mNextOutput, kChunkFrames));
    mDiscard.resize(std::size_t(skip) * Channels());
    Produce(skip, mDiscard.data());
  }
  Produce(count, out);
}

void SoundStream::Restart(const SoundPlacement& placement, std::int64_t first) {
  const std::int64_t outputRate = WholeRate(placement.sampleRate);
  const std::int64_t mediaRate = MediaRate();
  const Anchor anchor = AnchorOf(placement);
  // For 48000 and 44100 the divisor is 300, so 160 sequence samples span exactly 147 media
  // samples.
  const std::int64_t common = std::gcd(outputRate, mediaRate);
  const std::int64_t outputStep = outputRate / common, mediaStep = mediaRate / common;
  // The last grid point at least 50 ms before the asked sample: the resampler's filter
  // has settled by then.
  const std::int64_t preroll = outputRate / 20;
  // Rounded down for negative values too: at the anchor itself, -2400 / 160 gives -15 steps, so
  // output starts 2400 samples early and input 2205. Media positions below zero read as silence.
  const std::int64_t steps = (Exact(first - preroll - anchor.output) / Exact(outputStep)).Floor();
  mNextOutput = anchor.output + steps * outputStep;
  mNextInput = anchor.media + steps * mediaStep;
  mInput.clear();
  mInputTaken = 0;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  soxr_error_t error = nullptr;
  mResampler.reset(soxr_create(double(mediaRate), double(outputRate), Channels(), &error, &io, &quality, nullptr));
  if (error || !mResampler) {
    mResampler.reset();
    mPlacement.reset();
    throw MediaFailure(mDecoder.Path(), std::string("its sound cannot be resampled (") + (error ? error : "no resampler") + ")");
  }
  // Set only once the resampler exists, so a failed start is tried again by the next Render.
  mPlacement = placement;
}

void SoundStream::Produce(std::uint32_t count, float* out) {
  const std::uint32_t channels = Channels();
  std::uint32_t produced = 0;
  int stalls = 0;
  while (produced < count) {
    // Past the media's end the decoder gives silence, so the input never runs dry and soxr is
    // never told to flush.
    if (mInputTaken * channels >= mInput.size()) {
      mInput.resize(kChunkFrames * channels);
      mDecoder.Read(mNextInput, kChunkFrames, mInput.data());
      mNextInput += std::int64_t(kChunkFrames);
      mInputTaken = 0;
    }
    std::size_t used = 0, made = 0;
    const std::size_t available = mInput.size() / channels - mInputTaken;
    if (soxr_process(mResampler.get(), mInput.data() + mInputTaken * channels, available, &used, out + std::size_t(produced) * channels,
                     count - produced, &made)) {
      // Input and output no longer match after a failure; without a placement the next Render
      // restarts.
      mPlacement.reset();
      throw MediaFailure(mDecoder.Path(), "its sound cannot be resampled");
    }
    // Empty passes add up over the whole call, and the 17th gives up instead of looping forever.
    if (used == 0 && made == 0 && ++stalls > 16) {
      mPlacement.reset();
      throw MediaFailure(mDecoder.Path(), "its sound cannot be resampled (the resampler stalls)");
    }
    mInputTaken += used;
    produced += std::uint32_t(made);
  }
  mNextOutput += count;
}

}  // namespace veyra::mediareader
