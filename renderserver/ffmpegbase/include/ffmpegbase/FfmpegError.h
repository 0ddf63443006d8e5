#pragma once
// FFmpeg's sentence for an error code, for messages that say why a step failed.
#include <string>

extern "C" {
#include <libavutil/error.h>
}

namespace veyra::ffmpegbase {

inline std::string FfmpegErrorText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

}  // namespace veyra::ffmpegbase
