/*
 * Ties each FFmpeg object to its library's release function through unique_ptr, so that early
 * returns and exceptions release it too; a null handle calls nothing.
 */
#pragma once
// Move-only owners of the FFmpeg objects the reader uses, each freed by its library's
// own function.
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace veyra::mediareader {

struct FormatCloser {
  // Closes the opened input as well as freeing the context. The call nulls only this by-value copy
  // of the pointer.
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecFreer {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFreer {
  // Also drops the frame's buffer references, so data pointers borrowed from it must not outlive
  // the handle.
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFreer {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScalerFreer {
  void operator()(SwsContext* context) const { sws_freeContext(context); }
};

using FormatHandle = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecHandle = std::unique_ptr<AVCodecContext, CodecFreer>;
using FrameHandle = std::unique_ptr<AVFrame, FrameFreer>;
using PacketHandle = std::unique_ptr<AVPacket, PacketFreer>;
using ScalerHandle = std::unique_ptr<SwsContext, ScalerFreer>;

}  // namespace veyra::mediareader
