/*
 * Paints pictures that code their own frame index, synthesises sine tones, and muxes both into one
 * media file through the FFmpeg libraries. A writer object owns the container and one reusable
 * packet; the encoders are configured separately and opened when their stream is added. The order
 * is fixed: streams first, then the header, then the video frames and the sound blocks, then the
 * trailer. Pictures are painted as BGRA and converted only when the encoder takes another pixel
 * format. The digit, texture and pixel functions are pure arithmetic, so a reader of the file can
 * compute the same values it was painted from.
 */
#include "samplemedia/SampleMedia.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>

#include "ffmpegbase/FfmpegError.h"
#include "ffmpegbase/FfmpegHandles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace veyra::samplemedia {

namespace {

using Output = ffmpegbase::OutputHandle;
using Codec = ffmpegbase::CodecHandle;
using Frame = ffmpegbase::FrameHandle;
using Packet = ffmpegbase::PacketHandle;
using Scaler = ffmpegbase::ScalerHandle;
using ffmpegbase::FfmpegErrorText;

// Owns the output container and turns failures into exceptions that name the file and the step.
// Call AddStream for the streams, then Begin, Encode until each encoder is drained, and End.
class Writer {
 public:
  explicit Writer(std::string path) : mPath(std::move(path)), mPacket(av_packet_alloc()) {
    AVFormatContext* context = nullptr;
    Check(avformat_alloc_output_context2(&context, nullptr, nullptr, mPath.c_str()), "no container for its extension");
    mOutput.reset(context);
  }

  // FFmpeg calls report failure as a negative number, so zero and positive results pass.
  void Check(int result, const char* step) const {
    if (result < 0) throw std::runtime_error(mPath + ": " + step + " (" + FfmpegErrorText(result) + ")");
  }
  [[noreturn]] void Fail(const char* step) const { throw std::runtime_error(mPath + ": " + step); }

  // Opens the configured encoder and describes it to the container. The returned stream belongs to
  // the output context, so it must not be freed by the caller or used after the writer is gone.
  AVStream* AddStream(Codec& codec) {
    // Must be set before the encoder opens: such containers keep the codec headers once in the
    // file header, and the encoder then puts them in its extradata, which the parameter copy below
    // carries over.
    if (mOutput->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    Check(avcodec_open2(codec.get(), codec->codec, nullptr), "the encoder does not open");
    AVStream* stream = avformat_new_stream(mOutput.get(), nullptr);
    if (!stream) Fail("no stream");
    Check(avcodec_parameters_from_context(stream->codecpar, codec.get()), "the stream parameters");
    // Only a wish: writing the header may replace the stream's time base with one the container
    // supports, which is why Encode rescales.
    stream->time_base = codec->time_base;
    stream->sample_aspect_ratio = codec->sample_aspect_ratio;
    return stream;
  }

  void Begin() {
    // Formats flagged AVFMT_NOFILE do their own input and output and must not be given an opened
    // file.
    if (!(mOutput->oformat->flags & AVFMT_NOFILE)) Check(avio_open(&mOutput->pb, mPath.c_str(), AVIO_FLAG_WRITE), "the file cannot be written");
    Check(avformat_write_header(mOutput.get(), nullptr), "the header cannot be written");
  }

  // Sends a frame (null: the end) and writes every packet the encoder gives.
  void Encode(AVCodecContext& codec, AVStream& stream, const AVFrame* frame) {
    Check(avcodec_send_frame(&codec, frame), "the encoder refuses a frame");
    // One frame may yield no packet or several, as an encoder with B-frames holds pictures back.
    // EAGAIN means it wants more input; EOF comes once the null frame has drained it.
    for (;;) {
      const int received = avcodec_receive_packet(&codec, mPacket.get());
      if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
      Check(received, "the encoder fails");
      av_packet_rescale_ts(mPacket.get(), codec.time_base, stream.time_base);
      mPacket->stream_index = stream.index;
      // The muxer takes over the packet's reference and leaves the packet blank, so the same one
      // serves the next round. It may hold packets back to order them by time across streams.
      Check(av_interleaved_write_frame(mOutput.get(), mPacket.get()), "a packet cannot be written");
    }
  }

  void End() { Check(av_write_trailer(mOutput.get()), "the trailer cannot be written"); }

  const std::string& Path() const { return mPath; }

 private:
  std::string mPath;
  Output mOutput;
  Packet mPacket;
};

// 3 x 5 digits, one row a byte, bit 2 the left column.
constexpr std::uint8_t kDigitRows[10][5] = {{7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
                                            {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};

// The frame index in white over a BGRA picture, in its lower left quarter.
void DrawNumber(AVFrame& bgra, std::int64_t index) {
  const std::string digits = std::to_string(index);
  // One font dot is a square of this many pixels: 1 at height 36, 30 at height 1080. A digit
  // advances four dots, three drawn and one as a gap.
  const int scale = std::max(1, bgra.height / 36);
  const int x0 = std::max(1, bgra.width / 20), y0 = bgra.height * 3 / 4;
  for (std::size_t d = 0; d < digits.size(); ++d)
    for (int row = 0; row < 5; ++row)
      for (int column = 0; column < 3; ++column) {
        // Tests the columns from the left: row value 6 (binary 110) lights columns 0 and 1 and
        // leaves column 2 dark.
        if (!((kDigitRows[digits[d] - '0'][row] >> (2 - column)) & 1)) continue;
        for (int dy = 0; dy < scale; ++dy)
          for (int dx = 0; dx < scale; ++dx) {
            const int x = x0 + (int(d) * 4 + column) * scale + dx, y = y0 + row * scale + dy;
            // A long number on a narrow picture is cut at the edge instead of writing outside the
            // row.
            if (x >= bgra.width || y >= bgra.height) continue;
            // Sets blue, green and red; the alpha byte keeps the 255 the painter gave it.
            std::memset(bgra.data[0] + std::ptrdiff_t(y) * bgra.linesize[0] + x * 4, 255, 3);
          }
      }
}

// Reduces the fraction to fit FFmpeg's int fields; a value that does not fit even in lowest terms
// becomes the nearest one that does.
AVRational ToRational(const RatioTime& value) {
  int numerator = 0, denominator = 1;
  av_reduce(&numerator, &denominator, value.numerator(), value.denominator(), INT_MAX);
  return AVRational{numerator, denominator};
}

// The time base the pictures' times are counted in: a frame's duration for a constant
// rate, milliseconds for times of their own.
AVRational VideoTimeBase(const SampleVideo& video) {
  if (!video.times.empty()) return AVRational{1, 1000};
  return av_inv_q(ToRational(video.rate));
}

// Works in exact seconds and rounds once, to the nearest tick, so errors do not add up. At 25
// frames per second with start 1, picture 5 is at 6/5 s, which is tick 30 in base 1/25. With times
// of their own, 1/30 s becomes 33 ms.
std::int64_t PictureTime(const SampleVideo& video, std::int32_t index, AVRational base) {
  const RatioTime seconds = video.times.empty() ? video.start + RatioTime(index) / video.rate : video.start + video.times[std::size_t(index)];
  return av_rescale_q(seconds.numerator(), AVRational{1, int(seconds.denominator())}, base);
}

// Returns the encoder configured but not opened, because AddStream still has to add a flag that
// counts only before opening.
Codec VideoEncoder(const SampleVideo& video, const std::string& path) {
  const bool mpeg4 = video.codec == SampleVideo::Codec::Mpeg4;
  const AVCodec* encoder = avcodec_find_encoder(mpeg4 ? AV_CODEC_ID_MPEG4 : AV_CODEC_ID_FFV1);
  if (!encoder) throw std::runtime_error(path + ": no encoder");
  Codec codec(avcodec_alloc_context3(encoder));
  if (!codec) throw std::runtime_error(path + ": out of memory");
  codec->width = video.width;
  codec->height = video.height;
  codec->time_base = VideoTimeBase(video);
  codec->framerate = ToRational(video.rate);
  codec->sample_aspect_ratio = AVRational{video.sampleAspect[0], video.sampleAspect[1]};
  codec->thread_count = video.threads;
  codec->pix_fmt = video.codec == SampleVideo::Codec::Ffv1Bgra ? AV_PIX_FMT_BGRA : AV_PIX_FMT_YUV420P;
  codec->field_order = video.fieldOrder == 1 ? AV_FIELD_TT : video.fieldOrder == 2 ? AV_FIELD_BB : AV_FIELD_PROGRESSIVE;
  if (mpeg4) {
    codec->gop_size = video.gop;
    codec->max_b_frames = video.bFrames;
    // A fixed quantiser and fixed B-frames: flat colours come back within a few levels,
    // and a colour change is not taken for a scene cut.
    codec->flags |= AV_CODEC_FLAG_QSCALE;
    // Quantiser 3, expressed in the lambda units this field is counted in.
    codec->global_quality = FF_QP2LAMBDA * 3;
    av_opt_set_int(codec.get(), "sc_threshold", 1000000000, AV_OPT_SEARCH_CHILDREN);
    av_opt_set_int(codec.get(), "b_strategy", 0, AV_OPT_SEARCH_CHILDREN);
    if (video.fieldOrder != 0) codec->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
  } else {
    codec->gop_size = 1;  // every picture a keyframe: FFV1 as an intra-only codec
    // Level 3 selects version 3 of the FFV1 format, which is the one that allows a picture to be
    // split into slices.
    av_opt_set_int(codec.get(), "level", 3, AV_OPT_SEARCH_CHILDREN);
    av_opt_set_int(codec.get(), "slices", 4, AV_OPT_SEARCH_CHILDREN);
  }
  return codec;
}

void WriteVideo(Writer& writer, AVCodecContext& codec, AVStream& stream, const SampleVideo& video) {
  Frame bgra(av_frame_alloc()), coded(av_frame_alloc());
  if (!bgra || !coded) writer.Fail("out of memory");
  bgra->format = AV_PIX_FMT_BGRA;
  bgra->width = video.width;
  bgra->height = video.height;
  writer.Check(av_frame_get_buffer(bgra.get(), 0), "no picture buffer");
  const bool convert = codec.pix_fmt != AV_PIX_FMT_BGRA;
  Scaler scaler;
  if (convert) {
    coded->format = codec.pix_fmt;
    coded->width = video.width;
    coded->height = video.height;
    writer.Check(av_frame_get_buffer(coded.get(), 0), "no picture buffer");
    scaler.reset(sws_getContext(video.width, video.height, AV_PIX_FMT_BGRA, video.width, video.height, codec.pix_fmt, SWS_BICUBIC, nullptr,
                                nullptr, nullptr));
    if (!scaler) writer.Fail("no colour conversion");
  }
  // Lossy MPEG-4 would not bring the small texture back, so it is left out there even when asked
  // for.
  const bool textured = video.textured && video.codec != SampleVideo::Codec::Mpeg4;
  // A list of times decides the number of pictures, and the frames field is then ignored.
  const std::int32_t frames = video.times.empty() ? video.frames : std::int32_t(video.times.size());
  for (std::int32_t index = 0; index < frames; ++index) {
    // The encoder may still hold a reference to the previous picture's buffer. This gives the
    // frame a fresh buffer in that case, so painting cannot change a picture still waiting to be
    // encoded.
    writer.Check(av_frame_make_writable(bgra.get()), "the picture is not writable");
    for (std::int32_t y = 0; y < video.height; ++y) {
      std::uint8_t* row = bgra->data[0] + std::ptrdiff_t(y) * bgra->linesize[0];
      for (std::int32_t x = 0; x < video.width; ++x) {
        const auto pixel = SamplePixel(index, x, y, video.width, textured, video.oddRowsAhead);
        row[x * 4 + 0] = pixel[0];
        row[x * 4 + 1] = pixel[1];
        row[x * 4 + 2] = pixel[2];
        row[x * 4 + 3] = 255;
      }
    }
    // Drawn after the code is painted, so the digits lie on top, and before the conversion, so
    // they reach the coded picture too.
    if (video.numbered) DrawNumber(*bgra, index);
    AVFrame* frame = bgra.get();
    if (convert) {
      writer.Check(av_frame_make_writable(coded.get()), "the picture is not writable");
      sws_scale(scaler.get(), bgra->data, bgra->linesize, 0, video.height, coded->data, coded->linesize);
      frame = coded.get();
    }
    frame->pts = PictureTime(video, index, codec.time_base);
    frame->interlaced_frame = video.fieldOrder != 0;
    frame->top_field_first = video.fieldOrder == 1;
    frame->sample_aspect_ratio = codec.sample_aspect_ratio;
    writer.Encode(codec, stream, frame);
  }
  // Drains the pictures the encoder held back; without it the last ones would be missing from the
  // file.
  writer.Encode(codec, stream, nullptr);
}

Codec SoundEncoder(const SampleSound& sound, const std::string& path) {
  const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
  if (!encoder) throw std::runtime_error(path + ": no PCM encoder");
  Codec codec(avcodec_alloc_context3(encoder));
  if (!codec) throw std::runtime_error(path + ": out of memory");
  codec->sample_rate = sound.rate;
  codec->sample_fmt = AV_SAMPLE_FMT_S16;
  av_channel_layout_default(&codec->ch_layout, int(sound.frequencies.size()));
  codec->time_base = AVRational{1, sound.rate};
  return codec;
}

void WriteSound(Writer& writer, AVCodecContext& codec, AVStream& stream, const SampleSound& sound) {
  // Rounds down to whole samples: 48000 Hz for 1001/30000 s is 1601.6, so 1601 are written.
  const std::int64_t total = (RatioTime(sound.rate) * sound.seconds).numerator() / (RatioTime(sound.rate) * sound.seconds).denominator();
  const int channels = int(sound.frequencies.size());
  constexpr int kBlock = 1024;
  Frame frame(av_frame_alloc());
  if (!frame) writer.Fail("out of memory");
  for (std::int64_t first = 0; first < total; first += kBlock) {
    // The last block may be short: 48000 samples make 46 full blocks and one of 896.
    const int count = int(std::min<std::int64_t>(kBlock, total - first));
    // Drops this side's reference and resets every field, so the format, count and channel layout
    // must be set again before a new buffer is asked for.
    av_frame_unref(frame.get());
    frame->format = AV_SAMPLE_FMT_S16;
    frame->nb_samples = count;
    frame->sample_rate = sound.rate;
    writer.Check(av_channel_layout_copy(&frame->ch_layout, &codec.ch_layout), "no channel layout");
    writer.Check(av_frame_get_buffer(frame.get(), 0), "no sound buffer");
    auto* samples = reinterpret_cast<std::int16_t*>(frame->data[0]);
    for (int i = 0; i < count; ++i)
      for (int c = 0; c < channels; ++c) {
        // Time is counted from the file's first sample, not the block's, so the sine runs on
        // without a jump between blocks.
        const double t = double(first + i) / sound.rate;
        const double value = sound.amplitude * std::sin(2.0 * std::numbers::pi * sound.frequencies[std::size_t(c)] * t);
        // Samples are interleaved by channel. Clamping turns an amplitude above 1 into clipping
        // instead of integer overflow; a value of 0.5 gives 16384.
        samples[i * channels + c] = std::int16_t(std::lround(std::clamp(value, -1.0, 1.0) * 32767.0));
      }
    // The time base is one sample, so the first sample's number is the block's time.
    frame->pts = first;
    writer.Encode(codec, stream, frame.get());
  }
  writer.Encode(codec, stream, nullptr);
}

}  // namespace

// Blue takes the lowest two bits and red the highest. Digit 27 (binary 01 10 11) gives blue 228,
// green 160, red 92.
std::array<std::uint8_t, 3> DigitColour(std::int32_t digit) {
  return {kLevels[std::size_t(digit & 3)], kLevels[std::size_t((digit >> 2) & 3)], kLevels[std::size_t((digit >> 4) & 3)]};
}

std::int32_t DigitOf(std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
  auto nearest = [](std::uint8_t value) {
    std::int32_t best = 0;
    // The strict comparison gives a tie to the lower level: 58 is 34 away from both 24 and 92 and
    // reads as level 0.
    for (std::int32_t level = 1; level < 4; ++level)
      if (std::abs(int(value) - int(kLevels[std::size_t(level)])) < std::abs(int(value) - int(kLevels[std::size_t(best)]))) best = level;
    return best;
  };
  return nearest(blue) | (nearest(green) << 2) | (nearest(red) << 4);
}

// The remainder is 0 to 16 for non-negative arguments, so the result stays within -8 to 8. Frame
// 1, x 2, y 3, channel 1 sums to 39, remainder 5, texture -3.
std::int32_t SampleTexture(std::int64_t index, std::int32_t x, std::int32_t y, std::int32_t channel) {
  return std::int32_t((std::int64_t(x) * 3 + std::int64_t(y) * 5 + index * 7 + channel * 11) % 17) - 8;
}

std::array<std::uint8_t, 3> SamplePixel(std::int64_t index, std::int32_t x, std::int32_t y, std::int32_t width, bool textured,
                                        std::int32_t oddRowsAhead) {
  // Shifts the index before both the digit and the texture are derived, so an odd row looks wholly
  // like a row of the later frame.
  if (y % 2 == 1) index += oddRowsAhead;
  // Frame 200 paints digit 3 on the left and 8 on the right, and 3 * 64 + 8 is 200 again. With an
  // odd width the right half is the wider one.
  const std::int32_t digit = x < width / 2 ? std::int32_t((index / 64) % 64) : std::int32_t(index % 64);
  std::array<std::uint8_t, 3> colour = DigitColour(digit);
  // Cannot wrap in a byte: the levels run from 24 to 228, so textured values stay between 16 and
  // 236.
  if (textured)
    for (std::int32_t c = 0; c < 3; ++c) colour[std::size_t(c)] = std::uint8_t(colour[std::size_t(c)] + SampleTexture(index, x, y, c));
  return colour;
}

void WriteSampleMedia(const std::string& path, const std::optional<SampleVideo>& video, const std::optional<SampleSound>& sound) {
  if (!video && !sound) throw std::invalid_argument(path + ": a media file needs a picture or a sound stream");
  Writer writer(path);
  Codec videoCodec, soundCodec;
  AVStream* videoStream = nullptr;
  AVStream* soundStream = nullptr;
  if (video) {
    videoCodec = VideoEncoder(*video, path);
    videoStream = writer.AddStream(videoCodec);
  }
  if (sound) {
    soundCodec = SoundEncoder(*sound, path);
    soundStream = writer.AddStream(soundCodec);
  }
  // The header fixes the set of streams, so both must have been added by now, and no packet can be
  // written before it.
  writer.Begin();
  if (video) WriteVideo(writer, *videoCodec, *videoStream, *video);
  if (sound) WriteSound(writer, *soundCodec, *soundStream, *sound);
  writer.End();
}

}  // namespace veyra::samplemedia
