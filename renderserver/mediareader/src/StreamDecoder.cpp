/*
 * Moves packets from the open file into the decoder and frames out of it. Next asks Receive first
 * and reads a packet only when the decoder wants one; at the file's end the decoder is drained
 * before Next answers false. Seeking and reopening both clear the draining and refusal state, so
 * decoding can go on afterwards.
 */
#include "StreamDecoder.h"

#include <utility>

#include "MediaFailure.h"
#include "ReaderTrace.h"
#include "ffmpegbase/FfmpegError.h"

namespace veyra::mediareader {

using ffmpegbase::FfmpegErrorText;

namespace {

// Packets or frames refused in a row before the stream counts as undecodable.
constexpr int kMaxRefusedInARow = 64;

const char* KindOf(AVMediaType type) { return type == AVMEDIA_TYPE_VIDEO ? "video" : "sound"; }

}  // namespace

StreamDecoder::StreamDecoder(std::string path, AVMediaType type, int threads)
    : mPath(std::move(path)), mType(type), mThreads(threads), mInput(OpenMediaInput(mPath, type, threads)), mPacket(av_packet_alloc()) {
  if (!mPacket) throw MediaFailure(mPath, "out of memory");
}

StreamDecoder::Step StreamDecoder::Receive(AVFrame& frame) {
  for (;;) {
    const int received = avcodec_receive_frame(mInput.codec.get(), &frame);
    if (received == 0) {
      mRefusedInARow = 0;
      return Step::Frame;
    }
    if (received == AVERROR_EOF) return Step::End;
    // While draining there is no packet left to give, so a decoder that still asks for one has
    // ended.
    if (received == AVERROR(EAGAIN)) return mDraining ? Step::End : Step::NeedsPacket;
    Refused(received);
  }
}

bool StreamDecoder::ReadPacket() {
  if (ReadStreamPacket()) return true;
  // A null packet tells the decoder to give out the frames it still holds.
  avcodec_send_packet(mInput.codec.get(), nullptr);
  mDraining = true;
  return false;
}

bool StreamDecoder::ReadStreamPacket() {
  for (;;) {
    // A read error counts as the end of the stream, like the end of the file.
    if (av_read_frame(mInput.format.get(), mPacket.get()) < 0) return false;
    if (mPacket->stream_index == mInput.stream->index) return true;
    av_packet_unref(mPacket.get());
  }
}

void StreamDecoder::SendPacket() {
  const int sent = avcodec_send_packet(mInput.codec.get(), mPacket.get());
  av_packet_unref(mPacket.get());
  if (sent >= 0) return;
  TraceMedia(3, mPath + ": a damaged " + KindOf(mType) + " packet was skipped (" + FfmpegErrorText(sent) + ")");
  Refused(sent);
}

void StreamDecoder::Refused(int error) {
  // Only a decoded frame resets the count, so the 65th refusal without one throws.
  if (++mRefusedInARow > kMaxRefusedInARow)
    throw MediaFailure(mPath, std::string("its ") + KindOf(mType) + " cannot be decoded (" + FfmpegErrorText(error) + ")");
}

bool StreamDecoder::SeekBefore(std::int64_t pts) {
  AVFormatContext* format = mInput.format.get();
  const int stream = mInput.stream->index;
  if (avformat_seek_file(format, stream, INT64_MIN, pts, pts, 0) < 0 && av_seek_frame(format, stream, pts, AVSEEK_FLAG_BACKWARD) < 0)
    return false;
  // Besides dropping old frames, the flush lets a drained decoder take packets again.
  avcodec_flush_buffers(mInput.codec.get());
  Restarted();
  return true;
}

void StreamDecoder::Reopen() {
  // References from Stream() and Codec() taken before this no longer hold.
  mInput = OpenMediaInput(mPath, mType, mThreads);
  Restarted();
}

void StreamDecoder::Restarted() {
  mDraining = false;
  mRefusedInARow = 0;
}

}  // namespace veyra::mediareader
