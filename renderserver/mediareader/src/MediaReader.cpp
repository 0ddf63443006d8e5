/*
 * Turns one frame or one block of samples of an edit into pixels or mixed sound, using pools of
 * open decoders that the calls of one reader share. A picture goes from the clip at that frame to
 * its media frame, then through a leased decoder and that decoder's converter into the target.
 * Sound starts as silence, and each clip that overlaps the block is rendered to scratch and added.
 * Both paths ask the remembered failures before taking a decoder, and remember a failure to take
 * one. A MediaFailure ends in the returned outcome, while a bad target throws
 * std::invalid_argument to the caller.
 */
#include "mediareader/MediaReader.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <utility>

#include "DecoderPool.h"
#include "EditTimeline.h"
#include "FileFailures.h"
#include "MediaFailure.h"
#include "PictureConverter.h"
#include "ReaderTrace.h"
#include "SoundStream.h"
#include "VideoDecoder.h"

namespace veyra::mediareader {

namespace {

// Pooled as one item, so that a lease covers the converter together with its decoder, and the
// scaler and scratch image are reused for later pictures of the same file.
struct VideoUnit {
  VideoUnit(const std::string& path, int threads) : decoder(path, threads) {}
  VideoDecoder decoder;
  PictureConverter converter;
  std::int64_t countedPictures = 0;  // of decoder.PicturesDecoded(), what the reader's counts hold
  std::int64_t countedSeeks = 0;
};

// Adds what a decoder did since it was last counted to the reader's counts.
void CountWork(VideoUnit& unit, std::atomic<std::int64_t>& pictures, std::atomic<std::int64_t>& seeks) {
  // std::exchange stores the new total and returns the old one, so only the difference is added:
  // with 9 counted before and 12 decoded now, 3 is added and 12 is kept. Counting twice in a row
  // therefore adds nothing.
  pictures += unit.decoder.PicturesDecoded() - std::exchange(unit.countedPictures, unit.decoder.PicturesDecoded());
  seeks += unit.decoder.Seeks() - std::exchange(unit.countedSeeks, unit.decoder.Seeks());
}

// Part of the place asked of the video pool. Different rates can share a number, so the distance
// callback is given the real rate as well.
std::uint64_t RateTrack(const RatioTime& rate) {
  return std::hash<std::int64_t>{}(rate.numerator()) * 31 + std::hash<std::int64_t>{}(rate.denominator());
}

// Folds the start and the four ratios of a placement into one number, in a fixed order; unsigned
// overflow simply wraps. A field added to SoundPlacement belongs here too, or placements that
// differ only in it get the same number.
std::uint64_t PlacementTrack(const SoundPlacement& placement) {
  std::uint64_t track = std::hash<std::int64_t>{}(placement.start);
  for (const std::int64_t value : {placement.in.numerator(), placement.in.denominator(), placement.clipRate.numerator(), placement.clipRate.denominator(),
                                   placement.frameRate.numerator(), placement.frameRate.denominator(),
                                   placement.sampleRate.numerator(), placement.sampleRate.denominator()})
    track = track * 1000003 + std::hash<std::int64_t>{}(value);
  return track;
}

// A clip of a nested sequence or a generator names no file.
void CheckNamesAFile(const EditClip& clip) {
  // Thrown before the failures or the pools see the empty path; the caller's catch turns it into
  // an offline clip.
  if (clip.path.empty()) throw MediaFailure("", "the clip names no media file (a nested sequence or a generator)");
}

// Steps by rowBytes but writes only width pixels a row, so bytes after the last pixel stay as they
// were. What is neither BGRF nor ARGB is written as BGRA, which is why RenderPicture checks the
// format first.
void FillBlack(const PictureTarget& target) {
  const bool isFloat = target.format.fourcc == nuvmediatypes::kPixelFormat_BGRA_32f.fourcc;
  const bool alphaFirst = target.format.fourcc == nuvmediatypes::kPixelFormat_ARGB_8u.fourcc;
  for (std::int32_t y = 0; y < target.height; ++y) {
    std::uint8_t* row = target.pixels + std::size_t(y) * target.rowBytes;
    for (std::int32_t x = 0; x < target.width; ++x) {
      if (isFloat) {
        const float black[4] = {0.f, 0.f, 0.f, 1.f};
        std::memcpy(row + std::size_t(x) * 16, black, 16);
      } else {
        // Alpha is byte 0 of an ARGB pixel and byte 3 of a BGRA one.
        const std::uint8_t black[4] = {std::uint8_t(alphaFirst ? 255 : 0), 0, 0, std::uint8_t(alphaFirst ? 0 : 255)};
        std::memcpy(row + std::size_t(x) * 4, black, 4);
      }
    }
  }
}

// Adds `frames` sample frames of `channels` interleaved channels into the target from
// frame `offset` on: channel c into channel c, a mono source into the first two
// channels, a source of several channels into a mono target as the mean of its first two.
void AddInto(const SoundTarget& target, const float* source, std::uint32_t channels, std::int64_t offset, std::uint32_t frames) {
  // The offset counts sample frames, not floats: frame 100 of a stereo target is float 200.
  float* out = target.samples + std::size_t(offset) * target.channels;
  for (std::uint32_t i = 0; i < frames; ++i, source += channels, out += target.channels) {
    if (channels == 1) {
      for (std::uint32_t c = 0; c < std::min<std::uint32_t>(2, target.channels); ++c) out[c] += source[0];
    } else if (target.channels == 1) {
      out[0] += 0.5f * (source[0] + source[1]);
    } else {
      // Channels that only one side has are left out: six into two drops the last four, and two
      // into six leaves the other four untouched.
      for (std::uint32_t c = 0; c < std::min(channels, target.channels); ++c) out[c] += source[c];
    }
  }
}

// Adds channel `channel` (from 1) of the source into target channel (channel - 1)
// modulo the target's channels.
void AddChannelInto(const SoundTarget& target, const float* source, std::uint32_t channels, std::uint32_t channel, std::int64_t offset,
                    std::uint32_t frames) {
  // Channel 3 of a source goes to (3 - 1) % 2 = 0, the first channel of a stereo target, and
  // channel 4 to the second. The channel must lie between 1 and the source's count, which MixSound
  // checks before calling.
  float* out = target.samples + std::size_t(offset) * target.channels + (channel - 1) % target.channels;
  source += channel - 1;
  for (std::uint32_t i = 0; i < frames; ++i, source += channels, out += target.channels) *out += *source;
}

}  // namespace

bool IsReadableFormat(nuvmediatypes::PixelFormat format) {
  return format.fourcc == nuvmediatypes::kPixelFormat_BGRA_8u.fourcc || format.fourcc == nuvmediatypes::kPixelFormat_ARGB_8u.fourcc ||
         format.fourcc == nuvmediatypes::kPixelFormat_BGRA_32f.fourcc;
}

class MediaReader::Pools {
 public:
  // The thread count is copied into the factory, because the pool calls it after the options
  // reference has gone.
  explicit Pools(const MediaReaderOptions& options)
      : video({options.maxOpenDecoders, options.idleClose, 16},
              [threads = options.decoderThreads](const std::string& path) { return std::make_unique<VideoUnit>(path, threads); }),
        sound({options.maxOpenDecoders, options.idleClose, 48000},
              [](const std::string& path) { return std::make_unique<SoundStream>(path); }) {}

  // Traces a file's failure the first time it is seen for that reason while tracing is on.
  void TraceOnce(const MediaFailure& failure) {
    // Leaves before anything is recorded, so a failure first met with tracing off is still traced
    // once tracing is on.
    if (!TraceOn(0)) return;
    {
      const std::lock_guard lock(tracedMutex);
      // Keeps the set from growing without end; after a clear, failures already traced are traced
      // once more.
      if (traced.size() > 4096) traced.clear();
      // insert reports false for a pair already there. The lock covers only the set and is
      // released before the trace is written.
      if (!traced.insert(failure.File() + '\n' + failure.what()).second) return;
    }
    TraceMedia(0, "media offline: \"" + failure.File() + "\": " + failure.what());
  }

  DecoderPool<VideoUnit> video;
  DecoderPool<SoundStream> sound;
  FileFailures failures;
  // Atomic because several threads may render at once, each adding its own decoder's share.
  std::atomic<std::int64_t> picturesDecoded{0};
  std::atomic<std::int64_t> seeks{0};
  std::mutex tracedMutex;
  std::set<std::string> traced;  // file and reason of each failure traced; cleared when it grows large
};

MediaReader::MediaReader(MediaReaderOptions options) : mPools(std::make_unique<Pools>(options)) {}

// Defined here, where Pools is a complete type, as std::unique_ptr needs to delete it.
MediaReader::~MediaReader() = default;

// Holds the reader only weakly: it lives while some caller keeps the pointer, and the next call
// after that makes a new one with default options. The lock makes callers that arrive together get
// the same reader.
std::shared_ptr<MediaReader> MediaReader::Shared() {
  static std::mutex mutex;
  static std::weak_ptr<MediaReader> shared;
  const std::lock_guard lock(mutex);
  std::shared_ptr<MediaReader> reader = shared.lock();
  if (!reader) {
    reader = std::make_shared<MediaReader>();
    shared = reader;
  }
  return reader;
}

PictureOutcome MediaReader::RenderPicture(const MediaEdit& edit, std::int64_t frame, const PictureTarget& target) {
  if (!IsReadableFormat(target.format) || !target.pixels || target.width <= 0 || target.height <= 0)
    throw std::invalid_argument("a media picture needs a BGRA, ARGB or BGRF frame with pixels");
  PictureOutcome outcome;
  const EditClip* clip = VideoClipAt(edit, frame);
  if (!clip) {
    FillBlack(target);
    return outcome;
  }
  outcome.shown = PictureOutcome::Shown::Media;
  outcome.clipID = clip->clipID;
  // Set before anything can fail, so an offline outcome still tells which clip and media frame
  // were wanted.
  outcome.mediaFrame = MediaFrameAt(*clip, frame, edit.frameRate);
  try {
    CheckNamesAFile(*clip);
    // Stands outside the inner try, so a failure that was already remembered is not remembered
    // again.
    mPools->failures.Check(clip->path);
    // Only a failure to take a decoder is remembered for the file. Failures while decoding or
    // converting come later and are not, so the next frame tries the file again.
    auto lease = [&] {
      try {
        return mPools->video.Take(clip->path, {RateTrack(clip->rate), outcome.mediaFrame}, [&](const VideoUnit& unit) {
          return unit.decoder.ForwardDistance(outcome.mediaFrame, clip->rate);
        });
      } catch (const MediaFailure& failure) {
        mPools->failures.Remember(failure);
        throw;
      }
    }();
    try {
      const AVFrame& picture = lease->decoder.Picture(outcome.mediaFrame, clip->rate);
      lease->converter.Convert(picture, lease->decoder.SampleAspect(picture), target, clip->path);
    } catch (const MediaFailure& failure) {
      // A Frame failure, such as a frame past the end, keeps the decoder in use; after any other
      // kind it must not be reused.
      if (failure.GetKind() != MediaFailure::Kind::Frame) lease.Discard();
      // Counted here too, since decoding and seeking may have been done before the failure.
      CountWork(*lease, mPools->picturesDecoded, mPools->seeks);
      throw;
    }
    CountWork(*lease, mPools->picturesDecoded, mPools->seeks);
  } catch (const MediaFailure& failure) {
    mPools->TraceOnce(failure);
    // Convert can fail after it has filled borders in the target, so the pixels of an offline
    // picture hold nothing to rely on.
    outcome.shown = PictureOutcome::Shown::Offline;
    outcome.file = failure.File();
    outcome.reason = failure.what();
  }
  return outcome;
}

SoundOutcome MediaReader::MixSound(const MediaEdit& edit, const SoundTarget& target) {
  SoundOutcome outcome;
  if (!target.samples || target.channels == 0) throw std::invalid_argument("a media sound block needs samples and channels");
  // Must come before the clips, which only add to what is there; where no clip plays, this silence
  // remains.
  std::fill_n(target.samples, std::size_t(target.frames) * target.channels, 0.0f);
  const std::int64_t blockEnd = target.firstSample + target.frames;
  std::vector<float> scratch;
  for (const EditTrack& track : edit.audio) {
    for (const EditClip& clip : track.clips) {
      const SampleSpan span = SoundSpanOf(clip, edit.frameRate, target.sampleRate);
      // The part of the clip inside the block, end excluded. For a block of 1000 frames from 48000
      // and a clip spanning 48500 to 60000, it is 48500 to 49000: 500 frames, added from offset
      // 500.
      const std::int64_t first = std::max(span.first, target.firstSample), end = std::min(span.end, blockEnd);
      if (first >= end) continue;
      const SoundPlacement placement{clip.start, clip.in, clip.rate, edit.frameRate, target.sampleRate};
      const auto count = static_cast<std::uint32_t>(end - first);
      try {
        CheckNamesAFile(clip);
        mPools->failures.Check(clip.path);
        auto lease = [&] {
          try {
            return mPools->sound.Take(clip.path, {PlacementTrack(placement), first},
                                      [&](const SoundStream& stream) { return stream.ForwardDistance(placement, first); });
          } catch (const MediaFailure& failure) {
            mPools->failures.Remember(failure);
            throw;
          }
        }();
        scratch.resize(std::size_t(count) * lease->Channels());
        try {
          // Unlike a picture, sound gives up its decoder on a failure of either kind. Nothing of
          // this clip has been added yet, so the mix keeps the other clips intact.
          lease->Render(placement, first, count, scratch.data());
        } catch (const MediaFailure&) {
          lease.Discard();
          throw;
        }
        const std::uint32_t channels = lease->Channels();
        // Source channel 0 plays all channels, and a mono source ignores the choice. A channel
        // beyond the source's count makes the clip offline, but the stream is not discarded, since
        // it decoded properly.
        if (clip.sourceChannel > 0 && channels > 1) {
          if (clip.sourceChannel > channels)
            throw MediaFailure(clip.path, "its sound has " + std::to_string(channels) + " channels; the clip plays channel " +
                                              std::to_string(clip.sourceChannel));
          AddChannelInto(target, scratch.data(), channels, clip.sourceChannel, first - target.firstSample, count);
        } else {
          AddInto(target, scratch.data(), channels, first - target.firstSample, count);
        }
      } catch (const MediaFailure& failure) {
        mPools->TraceOnce(failure);
        // One entry for each failing clip, so a file used by two clips in the block is listed
        // twice; the loop goes on with the next clip.
        outcome.offline.push_back({failure.File(), failure.what()});
      }
    }
  }
  return outcome;
}

// The four numbers are read one after another, not as one snapshot, so they may differ slightly in
// time while other threads render.
MediaReader::Counts MediaReader::Count() const {
  Counts counts;
  counts.picturesDecoded = mPools->picturesDecoded.load();
  counts.seeks = mPools->seeks.load();
  counts.openVideoDecoders = mPools->video.OpenCount();
  counts.openSoundDecoders = mPools->sound.OpenCount();
  return counts;
}

}  // namespace veyra::mediareader
