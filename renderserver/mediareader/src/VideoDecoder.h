#pragma once
// One open video stream of a media file that hands out the picture of any frame
// exactly. A media frame index counts frames at a given rate from the stream's first
// presentation time; a decoded picture belongs to the index nearest its presentation
// time, and index m shows the last picture whose index is at most m (so a stream of
// varying rate is read by its timestamps). Reading frame after frame decodes each
// picture once; a jump seeks to the keyframe at or before the frame and decodes forward
// from there. Not thread-safe: one thread uses it at a time (the pool lends it).
#include <cstdint>
#include <optional>
#include <string>

#include "StreamDecoder.h"
#include "ffmpegbase/FfmpegHandles.h"
#include "nuvmediatypes/Time.h"

namespace veyra::mediareader {

using nuvmediatypes::RatioTime;

class VideoDecoder {
 public:
  // Opens the file's video stream; throws MediaFailure when it cannot.
  VideoDecoder(std::string path, int threads);

  // The picture that media frame `index` (counted at `rate`) shows. The reference stays
  // valid until the next call. Throws MediaFailure for a frame past the end of the
  // stream or one that cannot be decoded.
  const AVFrame& Picture(std::int64_t index, const RatioTime& rate);

  // The frames that reaching `index` would decode without a seek, or nothing when a
  // seek would be needed (or is cheaper). For the pool's choice between decoders.
  std::optional<std::int64_t> ForwardDistance(std::int64_t index, const RatioTime& rate) const;

  const std::string& Path() const { return mPath; }
  // The pixel aspect ratio of the stream's pictures (1:1 when the file does not say).
  AVRational SampleAspect(const AVFrame& picture) const;
  std::int64_t PicturesDecoded() const { return mPicturesDecoded; }
  std::int64_t Seeks() const { return mSeeks; }

 private:
  struct Held {
    ffmpegbase::FrameHandle frame;
    std::int64_t pts = 0;  // presentation time in stream time base
    bool valid = false;
  };

  std::int64_t IndexOf(std::int64_t pts, const RatioTime& rate) const;
  std::int64_t PtsOf(std::int64_t index, const RatioTime& rate) const;
  // One frame's duration at `rate` in stream time base, at least 1.
  std::int64_t FramePts(const RatioTime& rate) const;
  bool NeedsSeek(std::int64_t index, const RatioTime& rate) const;
  void Seek(std::int64_t index, const RatioTime& rate);
  bool SeekBefore(std::int64_t pts);
  void Restart();
  void ForgetPictures();
  // Decodes the next picture into `into`; false at the end of the stream.
  bool DecodeNext(Held& into);
  // Notes the times of a packet sent to the decoder.
  void Sending(const AVPacket& packet);
  const AVFrame& PastEndOrCurrent(std::int64_t index, const RatioTime& rate);
  const AVFrame& HeldOrCutOff(std::int64_t index, const RatioTime& rate);

  std::string mPath;
  StreamDecoder mStream;
  std::int64_t mStart = 0;      // the time of the stream's first picture
  Held mCurrent;                // the last picture handed out or passed over
  Held mNext;                   // a picture decoded after mCurrent, not yet reached
  bool mEnded = false;          // the decoder has given its last picture
  bool mFromStart = true;       // decoding began at the stream's start, not at a seek
  std::int64_t mLastSentTime = AV_NOPTS_VALUE;  // the latest time of a packet sent to the decoder
  std::int64_t mLastPts = AV_NOPTS_VALUE;       // of the last picture, for pictures without a time
  std::int64_t mLastSentDts = AV_NOPTS_VALUE;   // of the last packet sent, and its duration
  std::int64_t mLastSentDuration = 1;
  std::int64_t mFirstPacketTime = AV_NOPTS_VALUE;  // of the first packet read since the last seek
  std::int64_t mPicturesDecoded = 0;
  std::int64_t mSeeks = 0;
};

}  // namespace veyra::mediareader
