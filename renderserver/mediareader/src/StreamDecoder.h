#pragma once
// One stream of a media file fed to its decoder: the stream's packets are read and sent
// (other streams' passed over) and what the decoder gives is taken out. A packet or frame
// the decoder refuses (a damaged one) is skipped; more than 64 refused in a row make the
// stream undecodable. The video and sound decoders build on it. Not thread-safe: one
// thread uses it at a time.
#include <cstdint>
#include <string>

#include "MediaInput.h"
#include "ffmpegbase/FfmpegHandles.h"

namespace veyra::mediareader {

class StreamDecoder {
 public:
  // Opens the file's stream of `type` (as OpenMediaInput does); throws MediaFailure.
  StreamDecoder(std::string path, AVMediaType type, int threads);

  // Decodes the next frame into `frame`; false at the end of the stream. `sending` sees
  // each packet of the stream before the decoder gets it. Throws MediaFailure when the
  // stream cannot be decoded.
  template <class Sending>
  bool Next(AVFrame& frame, Sending&& sending);
  bool Next(AVFrame& frame) {
    return Next(frame, [](const AVPacket&) {});
  }

  // Reads the stream's packets on from where the file stands without decoding them,
  // handing each to `seen` until it answers false or none is left. The caller seeks (or
  // opens the stream again) before it decodes on.
  template <class Seen>
  void ScanPackets(Seen&& seen);

  // Goes to the keyframe at or before `pts` (in the stream's time base), the decoder
  // emptied; false, with nothing changed, where the file cannot seek there.
  bool SeekBefore(std::int64_t pts);
  // Opens the stream again, to decode from its start; throws MediaFailure.
  void Reopen();

  // No packet is left: the decoder is being emptied of the frames it holds.
  bool Draining() const { return mDraining; }
  // The stream (owned by the open file; a new one after Reopen) and its decoder.
  AVStream& Stream() const { return *mInput.stream; }
  const AVCodecContext& Codec() const { return *mInput.codec; }

 private:
  enum class Step { Frame, End, NeedsPacket };
  Step Receive(AVFrame& frame);
  // Reads the stream's next packet; false when none is left, and the decoder drains.
  bool ReadPacket();
  // Reads the stream's next packet into mPacket, passing over other streams'; false when
  // none is left.
  bool ReadStreamPacket();
  void SendPacket();
  // One more refusal in a row; throws when there have been too many.
  void Refused(int error);
  void Restarted();

  std::string mPath;
  AVMediaType mType;
  int mThreads;
  MediaInput mInput;
  ffmpegbase::PacketHandle mPacket;
  bool mDraining = false;
  int mRefusedInARow = 0;
};

template <class Sending>
bool StreamDecoder::Next(AVFrame& frame, Sending&& sending) {
  for (;;) {
    switch (Receive(frame)) {
      case Step::Frame:
        return true;
      case Step::End:
        return false;
      case Step::NeedsPacket:
        break;
    }
    if (!ReadPacket()) continue;
    const AVPacket& packet = *mPacket;
    sending(packet);
    SendPacket();
  }
}

template <class Seen>
void StreamDecoder::ScanPackets(Seen&& seen) {
  while (ReadStreamPacket()) {
    const bool goesOn = seen(static_cast<const AVPacket&>(*mPacket));
    av_packet_unref(mPacket.get());
    if (!goesOn) return;
  }
}

}  // namespace veyra::mediareader
