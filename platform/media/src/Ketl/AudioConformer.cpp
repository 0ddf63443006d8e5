/*
 * Fills buffers with a clip's audio, either copied straight from the block reader or passed
 * through a soxr stream. Read picks the path by comparing the two rates. On the resampled path,
 * ReadResampled continues the stream if the asked frame is the one due next and otherwise calls
 * Restart; Produce then pulls clip blocks and leaves output in the scratch buffer. mNextInput and
 * mNextOutput tie the stream to clip and output positions, so they must move together with what
 * soxr takes and gives.
 */
#include "AudioConformer.h"

#include <soxr.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <utility>

namespace Ketl {
namespace {

// The header only forward-declares soxr; the unique_ptr carries this function as its deleter.
void DeleteResampler(soxr* resampler) {
  if (resampler) soxr_delete(resampler);
}

// A rate holds the ticks of one frame, so a frame lasting a hundredth of a second gives 100.
double Hertz(nuvmediatypes::FrameRate rate) { return double(nuvmediatypes::kTicksPerSecond) / double(rate.Get()); }

// Silence in frames [from, from + count) of the first `channels` channels.
void ZeroFrames(Velm::AudioBuffer& buffer, std::uint32_t channels, std::uint32_t from, std::uint32_t count) {
  for (std::uint32_t c = 0; c < channels; ++c) std::fill_n(buffer[c] + from, count, 0.0f);
}

}  // namespace

AudioConformer::AudioConformer(Zyl::InterfaceRef<Velm::IAudioSource> clip, nuvmediatypes::FrameRate clipRate,
                               nuvmediatypes::FrameRate outRate, std::uint32_t channels, std::int64_t clipSamples,
                               std::int64_t outSamples)
    : mReader(std::move(clip), clipRate, channels, clipSamples),
      mClipRate(clipRate),
      mOutRate(outRate),
      mChannels(channels),
      mOutSamples(std::max<std::int64_t>(outSamples, 0)),
      mResampler(nullptr, &DeleteResampler),
      mScratch(channels, kChunkFrames),
      mInputChannels(channels),
      mOutputChannels(channels) {}

AudioConformer::~AudioConformer() = default;

Zyl::ResultCode AudioConformer::Read(std::int64_t start, Velm::AudioBuffer& ioBuffer) {
  const std::uint32_t channels = std::min(ioBuffer.GetNumChannels(), mChannels);
  if (channels == 0 || ioBuffer.GetBufferSize() == 0) return Zyl::kResult_Success;
  if (mClipRate == mOutRate) {
    CopyThrough(start, ioBuffer, channels);
    return mReader.TakeFailure();
  }
  const Zyl::ResultCode result = ReadResampled(start, ioBuffer, channels);
  const Zyl::ResultCode clipFailure = mReader.TakeFailure();
  // The resampler has taken silence for what could not be read: the next read starts
  // it again instead of continuing it.
  if (Zyl::Failed(result) || Zyl::Failed(clipFailure)) mResampler.reset();
  // A resampler failure takes precedence over a clip failure.
  return Zyl::Failed(result) ? result : clipFailure;
}

void AudioConformer::CopyThrough(std::int64_t start, Velm::AudioBuffer& ioBuffer, std::uint32_t channels) {
  const std::uint32_t frames = ioBuffer.GetBufferSize();
  std::uint32_t done = 0;
  while (done < frames) {
    const std::int64_t sample = start + done;
    // Negative positions get an empty span without asking the reader. A read of 512 frames from
    // -100 writes 100 frames of silence and then fetches sample 0.
    const ClipBlockReader::Span span = sample < 0 ? ClipBlockReader::Span{} : mReader.Fetch(sample);
    if (span.frames == 0) {
      // Before the clip: silence up to its start; after it: silence to the end.
      const std::uint32_t gap =
          sample < 0 ? static_cast<std::uint32_t>(std::min<std::int64_t>(-sample, frames - done)) : frames - done;
      ZeroFrames(ioBuffer, channels, done, gap);
      done += gap;
      continue;
    }
    const std::uint32_t count = std::min(span.frames, frames - done);
    for (std::uint32_t c = 0; c < channels; ++c) {
      std::memcpy(ioBuffer[c] + done, (*span.block)[c] + span.offset, count * sizeof(float));
    }
    done += count;
  }
}

Zyl::ResultCode AudioConformer::ReadResampled(std::int64_t start, Velm::AudioBuffer& ioBuffer,
                                              std::uint32_t channels) {
  const std::uint32_t frames = ioBuffer.GetBufferSize();
  std::uint32_t done = 0;
  if (start < 0) {
    done = static_cast<std::uint32_t>(std::min<std::int64_t>(-start, frames));
    ZeroFrames(ioBuffer, channels, 0, done);
  }
  const std::int64_t first = start + done;
  // No restart is made for a read that lies wholly before frame 0 or past the end, so such a read
  // leaves the stream where it was.
  if (done < frames && first < mOutSamples && (!mResampler || first != mNextOutput)) {
    if (const Zyl::ResultCode result = Restart(first); Zyl::Failed(result)) {
      ZeroFrames(ioBuffer, channels, done, frames - done);
      return result;
    }
  }
  while (done < frames && start + done < mOutSamples) {
    // Limited by the room left in the buffer, the size of mScratch and the end of the output.
    const auto wanted = static_cast<std::uint32_t>(
        std::min<std::int64_t>({frames - done, kChunkFrames, mOutSamples - (start + done)}));
    const std::uint32_t got = Produce(wanted);
    if (got == 0) break;
    for (std::uint32_t c = 0; c < channels; ++c) std::memcpy(ioBuffer[c] + done, mScratch[c], got * sizeof(float));
    done += got;
  }
  // Covers both the frames past the output's end and those a stream that stopped early didn't
  // give.
  ZeroFrames(ioBuffer, channels, done, frames - done);
  // Cleared as it is returned, so one failure is reported once.
  return std::exchange(mResamplerFailure, Zyl::kResult_Success);
}

Zyl::ResultCode AudioConformer::Restart(std::int64_t start) {
  const std::int64_t inTicks = mClipRate.Get();
  const std::int64_t outTicks = mOutRate.Get();
  // The clip frame at the output frame's time, less the preroll.
  const __int128 wantedInput = __int128(start) * outTicks / inTicks - kPrerollFrames;
  std::int64_t input = 0;
  std::int64_t output = 0;
  if (wantedInput > 0) {
    // The fewest clip frames that span a whole number of output frames. For 44.1 kHz to 48 kHz the
    // tick lengths are as 160 to 147, so the stride is 147. Asked for output frame 48000, the
    // wanted input is 44100 - 2048 = 42052, aligned down to 286 * 147 = 42042, which is output
    // frame 286 * 160 = 45760. The loop below then drops 2240 frames.
    const std::int64_t stride = outTicks / std::gcd(inTicks, outTicks);
    const std::int64_t aligned = stride <= kMaxAlignStride ? std::int64_t(wantedInput / stride) * stride
                                                           : static_cast<std::int64_t>(wantedInput);
    input = aligned;
    output = static_cast<std::int64_t>(__int128(aligned) * inTicks / outTicks);
  }

  mResampler.reset();
  // The _S formats are split: one pointer per channel instead of interleaved samples.
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  soxr_error_t error = nullptr;
  Resampler resampler(soxr_create(Hertz(mClipRate), Hertz(mOutRate), mChannels, &error, &io, &quality, nullptr),
                      &DeleteResampler);
  if (error || !resampler) return Zyl::kResult_Failure;
  mResampler = std::move(resampler);
  mNextInput = input;
  mNextOutput = output;
  mInputEnded = false;
  // Drop the output before the asked frame.
  while (mNextOutput < start) {
    const auto wanted = static_cast<std::uint32_t>(std::min<std::int64_t>(start - mNextOutput, kChunkFrames));
    if (Produce(wanted) == 0) break;
  }
  return Zyl::kResult_Success;
}

// Runs all mChannels even when the caller's buffer has fewer, so a later, wider read can continue
// the same stream.
std::uint32_t AudioConformer::Produce(std::uint32_t frames) {
  if (!mResampler) return 0;
  // soxr_process, not soxr_output with an input function: the latter steps split
  // output pointers as if the output were interleaved.
  std::uint32_t produced = 0;
  while (produced < frames) {
    const void* input = nullptr;  // null tells the resampler that the input has ended
    std::size_t available = 0;
    if (!mInputEnded) {
      const ClipBlockReader::Span span = mReader.Fetch(mNextInput);
      if (span.frames == 0) {
        mInputEnded = true;
      } else {
        for (std::uint32_t c = 0; c < mChannels; ++c) mInputChannels[c] = (*span.block)[c] + span.offset;
        input = mInputChannels.data();
        available = span.frames;
      }
    }
    // Each turn appends after the frames already made in this call.
    for (std::uint32_t c = 0; c < mChannels; ++c) mOutputChannels[c] = mScratch[c] + produced;
    std::size_t used = 0;
    std::size_t made = 0;
    if (soxr_process(mResampler.get(), input, available, &used, mOutputChannels.data(), frames - produced, &made)) {
      mResamplerFailure = Zyl::kResult_Failure;
      break;
    }
    // Only the frames soxr took are counted; the rest of the block is fetched again next turn.
    mNextInput += static_cast<std::int64_t>(used);
    produced += static_cast<std::uint32_t>(made);
    // Taking input without giving output is normal while the filter fills, so the loop goes on. It
    // stops when nothing moved, or when the ended stream has no more to give.
    if (made == 0 && (mInputEnded || used == 0)) break;
  }
  mNextOutput += produced;
  return produced;
}

}  // namespace Ketl
