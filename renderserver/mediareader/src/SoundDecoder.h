#pragma once
// One open audio stream of a media file that hands out its samples by position, as
// interleaved floats in the stream's own rate and channels. Sample 0 is the one at the
// stream's first presentation time; positions before it and past the end are silence.
// Reading on from where the last read ended decodes on; any other position seeks a
// little before it (so a decoder that needs to settle has done so) and decodes forward.
// A seek places the first block decoded after it by its packet's time; where the
// stream's time base is coarser than a sample (Matroska keeps milliseconds: 48 samples
// at 48 kHz), that time cannot name the sample, so the packets up to the seek are first
// counted from the stream's start, without decoding them (once: the count is kept),
// and the block placed by its packet's counted position. Where a packet's samples cannot
// be told from its size (codecs with blocks of varying length, Vorbis and Opus), the
// block is placed by its time, within half a tick.
// Not thread-safe: one thread uses it at a time (the pool lends it).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "StreamDecoder.h"
#include "ffmpegbase/FfmpegHandles.h"

namespace veyra::mediareader {

class SoundDecoder {
 public:
  // Opens the file's audio stream; throws MediaFailure when it cannot.
  explicit SoundDecoder(std::string path);

  std::int64_t SampleRate() const { return mRate; }
  std::uint32_t Channels() const { return mChannels; }
  const std::string& Path() const { return mPath; }

  // Writes sample frames [first, first + count) into `out` (count x Channels() floats).
  void Read(std::int64_t first, std::size_t count, float* out);
  // Whether a read from `first` goes on without a seek.
  bool ReadsOnAt(std::int64_t first) const;

 private:
  void Seek(std::int64_t first);
  // Decodes the next frame of samples into the buffer; false at the end of the stream.
  bool DecodeMore();
  void Append(const AVFrame& frame);
  void DropBefore(std::int64_t first);
  std::int64_t PositionOf(std::int64_t pts) const;
  // Counts the packets on to the first one after `pts` (in the stream's time base), unless
  // counted already; the file is left anywhere, for a seek to follow.
  void CountPacketsTo(std::int64_t pts);
  // The first sample of the packet at `pts` (in the stream's time base), counted from
  // the stream's first packet, when that packet was counted.
  std::optional<std::int64_t> CountedPosition(std::int64_t pts) const;
  void StopCounting(const std::string& why);

  // A packet whose place was counted: its time and its first sample.
  struct CountedPacket {
    std::int64_t pts;
    std::int64_t position;
  };

  std::string mPath;
  StreamDecoder mStream;
  ffmpegbase::FrameHandle mFrame;
  std::int64_t mRate = 0;
  std::uint32_t mChannels = 0;
  std::int64_t mStart = 0;           // the stream's first presentation time
  std::int64_t mTolerance = 1;       // samples a timestamp may be off by (its time base's precision)
  std::vector<float> mBuffer;        // decoded samples, interleaved; the first mHead floats are spent
  std::size_t mHead = 0;
  std::int64_t mBufferStart = 0;     // the position of the first unspent sample frame
  bool mPositioned = false;          // the buffer's position is known (false after a seek until a frame comes)
  bool mSeeked = false;             // the decoder has left the stream's start
  bool mEnded = false;
  // Packets are placed by counting their samples (see above); the ones counted so far, in
  // order, the sample after the last, and whether the count reached the stream's end.
  bool mCountsSamples = false;
  std::vector<CountedPacket> mCounted;
  std::int64_t mCountedEnd = 0;
  bool mCountedAll = false;
};

}  // namespace veyra::mediareader
