/*
 * Turns an audio stream into interleaved floats addressed by sample position, through one buffer
 * that slides along the stream. Read seeks only when ReadsOnAt finds the position out of reach,
 * decodes until the buffer covers the block, copies it with silence where nothing is buffered,
 * then drops what lies before it. Seek empties the buffer, and the first frame Append gets
 * afterwards fixes its position again, by packet count where the time base is coarse and by
 * timestamp otherwise. Later frames are joined on, padded or made a new start by comparing their
 * time with the buffer's end.
 */
#include "SoundDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "MediaFailure.h"
#include "ReaderTrace.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

namespace veyra::mediareader {

namespace {

constexpr std::uint32_t kMaxChannels = 64;
constexpr int kMaxSampleRate = 768000;
// A seek starts this long (in seconds, as a fraction 1/10) before the asked position, so
// that a decoder that needs a few frames to settle has settled there.
constexpr std::int64_t kPrerollTenths = 1;

// Sample `index` of channel `channel` of `frame` as a float in [-1, 1].
float SampleAt(const AVFrame& frame, int channel, int index, int channels) {
  const auto format = static_cast<AVSampleFormat>(frame.format);
  const bool planar = av_sample_fmt_is_planar(format) != 0;
  const std::uint8_t* base = planar ? frame.extended_data[channel] : frame.extended_data[0];
  // Planar formats keep each channel in its own plane; packed ones interleave them in the first,
  // so sample 3 of channel 1 in stereo is element 3 * 2 + 1 = 7.
  const std::size_t at = planar ? std::size_t(index) : std::size_t(index) * std::size_t(channels) + std::size_t(channel);
  switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8:
      return (float(base[at]) - 128.0f) / 128.0f;
    case AV_SAMPLE_FMT_S16: {
      std::int16_t value;
      std::memcpy(&value, base + at * 2, 2);
      return float(value) / 32768.0f;
    }
    case AV_SAMPLE_FMT_S32: {
      std::int32_t value;
      std::memcpy(&value, base + at * 4, 4);
      return float(double(value) / 2147483648.0);
    }
    case AV_SAMPLE_FMT_S64: {
      std::int64_t value;
      std::memcpy(&value, base + at * 8, 8);
      return float(double(value) / 9223372036854775808.0);
    }
    case AV_SAMPLE_FMT_FLT: {
      float value;
      std::memcpy(&value, base + at * 4, 4);
      // Float samples pass unscaled, so values beyond 1 stay as they are.
      return value;
    }
    case AV_SAMPLE_FMT_DBL: {
      double value;
      std::memcpy(&value, base + at * 8, 8);
      return float(value);
    }
    default:
      return 0.0f;
  }
}

// A damaged float stream may hold NaN or infinity: silence instead, for a host's mixer.
float Finite(float value) { return std::isfinite(value) ? value : 0.0f; }

}  // namespace

// mStream opens from mPath, so mPath must stay declared before it.
SoundDecoder::SoundDecoder(std::string path)
    : mPath(std::move(path)), mStream(mPath, AVMEDIA_TYPE_AUDIO, 1), mFrame(av_frame_alloc()) {
  if (!mFrame) throw MediaFailure(mPath, "out of memory");
  const AVCodecContext& codec = mStream.Codec();
  if (codec.sample_rate <= 0 || codec.sample_rate > kMaxSampleRate)
    throw MediaFailure(mPath, "its sound has a sample rate of " + std::to_string(codec.sample_rate));
  if (codec.ch_layout.nb_channels <= 0 || std::uint32_t(codec.ch_layout.nb_channels) > kMaxChannels)
    throw MediaFailure(mPath, "its sound has " + std::to_string(codec.ch_layout.nb_channels) + " channels");
  mRate = codec.sample_rate;
  mChannels = std::uint32_t(codec.ch_layout.nb_channels);
  mStart = mStream.Stream().start_time != AV_NOPTS_VALUE ? mStream.Stream().start_time : 0;
  const AVRational base = mStream.Stream().time_base;
  // One tick in samples, rounded up, plus one: milliseconds at 48 kHz give 48 + 1 = 49, at 44.1
  // kHz 45 + 1 = 46.
  mTolerance = 1 + av_rescale_q_rnd(1, base, AVRational{1, int(mRate)}, AV_ROUND_UP);
  // Counting is needed only where a tick is longer than a sample.
  mCountsSamples = av_cmp_q(base, AVRational{1, int(mRate)}) > 0;
}

std::int64_t SoundDecoder::PositionOf(std::int64_t pts) const {
  return av_rescale_q_rnd(pts - mStart, mStream.Stream().time_base, AVRational{1, int(mRate)},
                          static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

bool SoundDecoder::ReadsOnAt(std::int64_t first) const {
  const std::int64_t buffered = std::int64_t((mBuffer.size() - mHead) / mChannels);
  // A decoder that has not read yet is at the start.
  if (!mPositioned) return !mSeeked && first < mRate;
  // Up to a second past the buffer is decoded through rather than sought; anything before the
  // buffer needs a seek, since spent samples are gone.
  return first >= mBufferStart && first <= mBufferStart + buffered + mRate;
}

void SoundDecoder::Read(std::int64_t first, std::size_t count, float* out) {
  if (!ReadsOnAt(first)) Seek(first);
  const std::int64_t end = first + std::int64_t(count);
  auto bufferedEnd = [this] { return mBufferStart + std::int64_t((mBuffer.size() - mHead) / mChannels); };
  while (!mEnded && (!mPositioned || bufferedEnd() < end))
    if (!DecodeMore()) mEnded = true;
  for (std::int64_t position = first; position < end; ++position) {
    float* to = out + std::size_t(position - first) * mChannels;
    if (mPositioned && position >= mBufferStart && position < bufferedEnd())
      std::memcpy(to, mBuffer.data() + mHead + std::size_t(position - mBufferStart) * mChannels, mChannels * sizeof(float));
    else
      std::fill_n(to, mChannels, 0.0f);
  }
  // Dropping up to first, not to end, keeps this block for a read that repeats or overlaps it.
  DropBefore(first);
}

void SoundDecoder::DropBefore(std::int64_t first) {
  if (!mPositioned || first <= mBufferStart) return;
  const std::size_t buffered = (mBuffer.size() - mHead) / mChannels;
  // When first lies past the buffer, all of it goes but mBufferStart stops at the old end, so the
  // next decoded frame still joins where decoding stands.
  const std::size_t dropped = std::min<std::size_t>(buffered, std::size_t(first - mBufferStart));
  mHead += dropped * mChannels;
  mBufferStart += std::int64_t(dropped);
  // Spent samples are given back once they are the larger part of the buffer.
  if (mHead > mBuffer.size() / 2) {
    // Erasing moves the whole rest of the buffer, so between erasures only mHead advances.
    mBuffer.erase(mBuffer.begin(), mBuffer.begin() + std::ptrdiff_t(mHead));
    mHead = 0;
  }
}

void SoundDecoder::Seek(std::int64_t first) {
  mSeeked = true;
  const std::int64_t from = first - mRate * kPrerollTenths / 10;
  // The start is asked for with the lowest time that is not AV_NOPTS_VALUE, which is INT64_MIN
  // itself.
  const std::int64_t pts = from <= 0 ? INT64_MIN + 1 : mStart + av_rescale_q(from, AVRational{1, int(mRate)}, mStream.Stream().time_base);
  // Counting moves the file, so it has to come before the seek.
  if (mCountsSamples && from > 0) CountPacketsTo(pts);
  if (!mStream.SeekBefore(pts)) mStream.Reopen();  // cannot seek: read again from the start
  mBuffer.clear();
  mHead = 0;
  mBufferStart = 0;
  mPositioned = mEnded = false;
}

void SoundDecoder::CountPacketsTo(std::int64_t pts) {
  if (mCountedAll || (!mCounted.empty() && mCounted.back().pts > pts)) return;
  // From the last packet counted, or from the start; packets counted before are passed over.
  const std::optional<std::int64_t> after = mCounted.empty() ? std::nullopt : std::optional(mCounted.back().pts);
  if (!after || !mStream.SeekBefore(*after)) mStream.Reopen();
  bool passedOver = false;
  mStream.ScanPackets([&](const AVPacket& packet) {
    if (packet.pts == AV_NOPTS_VALUE) {
      StopCounting("a packet has no time");
      return false;
    }
    // A seek may land before the last counted packet. The flag ends the skipping at the first new
    // packet, so a time that falls back later still reaches the check below.
    if (after && packet.pts <= *after && !passedOver) return true;
    passedOver = true;
    // CountedPosition searches by halves, which needs rising times.
    if (!mCounted.empty() && packet.pts <= mCounted.back().pts) {
      StopCounting("its packets' times do not rise");
      return false;
    }
    const int samples = av_get_audio_frame_duration2(mStream.Stream().codecpar, packet.size);
    if (samples <= 0) {
      StopCounting("a packet's samples cannot be told from its size");
      return false;
    }
    if (mCounted.empty()) mCountedEnd = PositionOf(packet.pts);
    // A count that strays from the packets' times further than their precision is not
    // to be trusted (a codec whose blocks are not all of the size it declares).
    if (std::abs(mCountedEnd - PositionOf(packet.pts)) > mTolerance) {
      StopCounting("its packets' samples, counted, disagree with their times");
      return false;
    }
    // With 1024-sample blocks timed in milliseconds at 48 kHz, the second has time 21, which reads
    // as sample 1008, while the count says 1024: 16 apart is within the tolerance, and the count
    // is kept.
    mCounted.push_back({packet.pts, mCountedEnd});
    mCountedEnd += samples;
    return packet.pts <= pts;
  });
  // Without a failure, a scan that met no packet after pts ran out of packets. mCountsSamples is
  // tested because StopCounting empties the list too.
  if (mCountsSamples && (mCounted.empty() || mCounted.back().pts <= pts)) mCountedAll = true;
}

std::optional<std::int64_t> SoundDecoder::CountedPosition(std::int64_t pts) const {
  const auto at = std::lower_bound(mCounted.begin(), mCounted.end(), pts,
                                   [](const CountedPacket& packet, std::int64_t time) { return packet.pts < time; });
  // Only an exact time matches; otherwise Append falls back on the timestamp.
  if (at == mCounted.end() || at->pts != pts) return std::nullopt;
  return at->position;
}

// Final for this decoder: later seeks no longer count, and frames are placed by time.
void SoundDecoder::StopCounting(const std::string& why) {
  TraceMedia(3, mPath + ": its sound is placed after a jump by its packets' times, within " + std::to_string(mTolerance - 1) +
                    " samples: " + why);
  mCountsSamples = false;
  mCounted = {};
}

bool SoundDecoder::DecodeMore() {
  if (!mStream.Next(*mFrame)) return false;
  Append(*mFrame);
  return true;
}

void SoundDecoder::Append(const AVFrame& frame) {
  if (frame.nb_samples <= 0) return;
  const std::int64_t buffered = std::int64_t((mBuffer.size() - mHead) / mChannels);
  const std::int64_t expected = mBufferStart + buffered;
  const std::int64_t pts = frame.best_effort_timestamp;
  std::int64_t position = pts != AV_NOPTS_VALUE ? PositionOf(pts) : expected;
  if (!mPositioned && pts != AV_NOPTS_VALUE && mCountsSamples) position = CountedPosition(pts).value_or(position);
  // At 48 kHz with a tolerance of 49, a frame 48 samples late simply follows on, one 480 late gets
  // 480 samples of silence before it, and one more than 48000 late starts the buffer anew.
  if (!mPositioned) {
    mBufferStart = position;
    mPositioned = true;
  } else if (position - expected > mTolerance && position - expected <= mRate) {
    mBuffer.insert(mBuffer.end(), std::size_t(position - expected) * mChannels, 0.0f);  // a gap in the stream: silence
  } else if (position - expected > mRate) {
    mBuffer.clear();  // a jump: what came before is not wanted any more
    mHead = 0;
    mBufferStart = position;
  }
  // Otherwise the samples follow on: timestamps are only as precise as their time base.
  const int channels = frame.ch_layout.nb_channels;
  const std::size_t at = mBuffer.size();
  mBuffer.resize(at + std::size_t(frame.nb_samples) * mChannels);
  // Taken after the resize, which may move the buffer.
  float* to = mBuffer.data() + at;
  // A frame may carry another channel count than the stream declared: missing channels become
  // silence and extra ones are left out, so the buffer stays mChannels wide.
  for (int i = 0; i < frame.nb_samples; ++i)
    for (std::uint32_t c = 0; c < mChannels; ++c)
      *to++ = int(c) < channels ? Finite(SampleAt(frame, int(c), i, channels)) : 0.0f;
}

}  // namespace veyra::mediareader
