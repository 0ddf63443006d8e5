#include "VideoDecoder.h"

#include <utility>

extern "C" {
#include <libavutil/imgutils.h>
}

#include "MediaFailure.h"
#include "RateMath.h"

namespace veyra::mediareader {

namespace {

// Seeks, each to the keyframe before the last one reached, before decoding from the start.
constexpr int kMaxSeekAttempts = 4;

}  // namespace

VideoDecoder::VideoDecoder(std::string path, int threads)
    : mPath(std::move(path)), mStream(mPath, AVMEDIA_TYPE_VIDEO, threads) {
  mCurrent.frame.reset(av_frame_alloc());
  mNext.frame.reset(av_frame_alloc());
  if (!mCurrent.frame || !mNext.frame) throw MediaFailure(mPath, "out of memory");
  // Frame 0 is the stream's first picture. Its time is the stream's start where the
  // file's timestamps are true presentation times; where they are not (AVI, or B-frames
  // whose times the muxer shifted), it is the time the others are counted from.
  if (!DecodeNext(mNext)) throw MediaFailure(mPath, "its video stream has no picture");
  mStart = mNext.pts;
}

std::int64_t VideoDecoder::IndexOf(std::int64_t pts, const RatioTime& rate) const {
  return av_rescale_q_rnd(pts - mStart, mStream.Stream().time_base, FrameDuration(rate),
                          static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

std::int64_t VideoDecoder::FramePts(const RatioTime& rate) const { return std::max<std::int64_t>(1, PtsOf(1, rate) - PtsOf(0, rate)); }

std::int64_t VideoDecoder::PtsOf(std::int64_t index, const RatioTime& rate) const {
  return mStart + av_rescale_q_rnd(index, FrameDuration(rate), mStream.Stream().time_base, AV_ROUND_NEAR_INF);
}

const AVFrame& VideoDecoder::Picture(std::int64_t index, const RatioTime& rate) {
  if (mCurrent.valid) {
    const std::int64_t shown = IndexOf(mCurrent.pts, rate);
    if (shown == index) return *mCurrent.frame;
    // A stream of varying rate holds a picture until the next one's time.
    if (shown < index && mNext.valid && IndexOf(mNext.pts, rate) > index) return HeldOrCutOff(index, rate);
  }
  if (NeedsSeek(index, rate)) Seek(index, rate);
  for (;;) {
    if (mCurrent.valid && IndexOf(mCurrent.pts, rate) == index) return *mCurrent.frame;
    if (!mNext.valid && !mEnded && !DecodeNext(mNext)) mEnded = true;
    if (!mNext.valid || IndexOf(mNext.pts, rate) > index) break;
    std::swap(mCurrent, mNext);
    mNext.valid = false;
  }
  if (!mCurrent.valid) {
    // Only the stream's own first picture may come later than a frame: it shows from
    // the start.
    if (mNext.valid && mFromStart) {
      std::swap(mCurrent, mNext);
      mNext.valid = false;
      return *mCurrent.frame;
    }
    throw MediaFailure(mPath, "a frame of the clip cannot be decoded (the media has no picture at or before it)");
  }
  return PastEndOrCurrent(index, rate);
}

// The current picture holds frame `index` until the next picture, unless the file ends
// before the frame's packet could have come: a time later than the decoding time of the
// last packet, with no picture of its own, was cut off (a B-frame of it would come after
// the later reference the decoder still gave).
const AVFrame& VideoDecoder::HeldOrCutOff(std::int64_t index, const RatioTime& rate) {
  if (mStream.Draining() && mLastSentDts != AV_NOPTS_VALUE && PtsOf(index, rate) > mLastSentDts)
    throw MediaFailure(mPath, "the clip reaches past the end of the media (the file is cut short)", MediaFailure::Kind::Frame);
  return *mCurrent.frame;
}

// The current picture holds frame `index` unless the stream ended before that frame's time.
const AVFrame& VideoDecoder::PastEndOrCurrent(std::int64_t index, const RatioTime& rate) {
  if (mNext.valid) return HeldOrCutOff(index, rate);
  std::int64_t duration = mCurrent.frame->pkt_duration;
  if (duration <= 0) duration = FramePts(rate);
  if (PtsOf(index, rate) >= mCurrent.pts + duration)
    throw MediaFailure(mPath, "the clip reaches past the end of the media (its last frame is " + std::to_string(IndexOf(mCurrent.pts, rate)) + ")",
                       MediaFailure::Kind::Frame);
  return *mCurrent.frame;
}

std::optional<std::int64_t> VideoDecoder::ForwardDistance(std::int64_t index, const RatioTime& rate) const {
  if (NeedsSeek(index, rate)) return std::nullopt;
  return index - (mCurrent.valid ? IndexOf(mCurrent.pts, rate) : 0);
}

bool VideoDecoder::NeedsSeek(std::int64_t index, const RatioTime& rate) const {
  const std::int64_t shown = mCurrent.valid ? IndexOf(mCurrent.pts, rate) : -1;
  if (index < shown) return true;
  if (mEnded) return false;  // nothing lies further on
  const std::int64_t target = PtsOf(index, rate);
  // Beyond what a demuxer has indexed so far (Matroska reads its cues on the first
  // seek, others index as they read) a second ahead is worth a seek.
  const int entries = avformat_index_get_entries_count(&mStream.Stream());
  const AVIndexEntry* lastKnown = entries > 0 ? avformat_index_get_entry(&mStream.Stream(), entries - 1) : nullptr;
  if (!lastKnown || lastKnown->timestamp < target) return index - shown > std::max<std::int64_t>(1, Exact(rate).Floor());
  if (const AVIndexEntry* key = avformat_index_get_entry_from_timestamp(&mStream.Stream(), target, AVSEEK_FLAG_BACKWARD)) {
    // A seek pays when the frame's keyframe comes after the next picture and after every
    // packet the decoder has been given (those are being decoded already).
    const std::int64_t next = mCurrent.valid ? mCurrent.pts + FramePts(rate) : mStart;
    if (mLastSentTime == AV_NOPTS_VALUE) return key->timestamp > next;
    return key->timestamp > next && key->timestamp > mLastSentTime;
  }
  return false;  // the frame comes before the index's first keyframe
}

void VideoDecoder::Seek(std::int64_t index, const RatioTime& rate) {
  std::int64_t before = PtsOf(index, rate);
  for (int attempt = 0; attempt < kMaxSeekAttempts; ++attempt) {
    if (!SeekBefore(before)) break;
    const bool decoded = DecodeNext(mNext);
    if (decoded && IndexOf(mNext.pts, rate) <= index) return;
    // The keyframe reached comes after the frame (an index that counts decoding time,
    // pictures that come before their keyframe): the next seek goes to the one before it.
    if (mFirstPacketTime == AV_NOPTS_VALUE) break;
    before = std::min(before, mFirstPacketTime) - 1;
  }
  // No seek reached a picture at or before the frame: decode from the start.
  Restart();
}

bool VideoDecoder::SeekBefore(std::int64_t pts) {
  ++mSeeks;
  if (!mStream.SeekBefore(pts)) return false;
  ForgetPictures();
  mFromStart = false;
  return true;
}

void VideoDecoder::Restart() {
  ++mSeeks;
  mStream.Reopen();
  ForgetPictures();
  mFromStart = true;
}

void VideoDecoder::ForgetPictures() {
  av_frame_unref(mCurrent.frame.get());
  av_frame_unref(mNext.frame.get());
  mCurrent.valid = mNext.valid = false;
  mEnded = false;
  mLastSentTime = mLastSentDts = mLastPts = mFirstPacketTime = AV_NOPTS_VALUE;
}

bool VideoDecoder::DecodeNext(Held& into) {
  if (!mStream.Next(*into.frame, [this](const AVPacket& packet) { Sending(packet); })) return false;
  std::int64_t pts = into.frame->best_effort_timestamp;
  // A picture without a time (the last ones of a stream whose packets carry decoding
  // times only) follows the one before it, or else comes at the time the packet after
  // the last one sent would have had.
  if (pts == AV_NOPTS_VALUE) {
    if (mLastPts != AV_NOPTS_VALUE)
      pts = mLastPts + std::max<std::int64_t>(1, into.frame->pkt_duration);
    else if (mLastSentDts != AV_NOPTS_VALUE)
      pts = mLastSentDts + mLastSentDuration;
    else
      pts = mStart;
  }
  into.pts = mLastPts = pts;
  into.valid = true;
  ++mPicturesDecoded;
  return true;
}

void VideoDecoder::Sending(const AVPacket& packet) {
  const std::int64_t time = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
  if (time != AV_NOPTS_VALUE && (mLastSentTime == AV_NOPTS_VALUE || time > mLastSentTime)) mLastSentTime = time;
  mLastSentDts = packet.dts != AV_NOPTS_VALUE ? packet.dts : time;
  mLastSentDuration = std::max<std::int64_t>(1, packet.duration);
  if (mFirstPacketTime == AV_NOPTS_VALUE) {
    // An index counts decoding or presentation time: the earlier of the two.
    mFirstPacketTime = packet.dts != AV_NOPTS_VALUE && (packet.pts == AV_NOPTS_VALUE || packet.dts < packet.pts) ? packet.dts : packet.pts;
  }
}

AVRational VideoDecoder::SampleAspect(const AVFrame& picture) const {
  // The picture's own, else the stream's, else the codec's; one that libavutil finds
  // absurd for the picture's size (a damaged header) counts as none.
  for (const AVRational ratio : {picture.sample_aspect_ratio, mStream.Stream().sample_aspect_ratio, mStream.Stream().codecpar->sample_aspect_ratio})
    if (ratio.num > 0 && ratio.den > 0 && av_image_check_sar(unsigned(picture.width), unsigned(picture.height), ratio) == 0) return ratio;
  return AVRational{1, 1};
}

}  // namespace veyra::mediareader
