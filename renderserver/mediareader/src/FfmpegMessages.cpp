#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "ReaderTrace.h"
#include "mediareader/MediaReader.h"

extern "C" {
#include <libavutil/log.h>
}

namespace veyra::mediareader {

namespace {

// A message of libavformat or libavcodec (a damaged packet, a missing reference) as a
// level-3 trace line.
void ForwardMessage(void*, int level, const char* format, va_list arguments) {
  if (level > AV_LOG_WARNING || !TraceOn(3)) return;
  char line[512];
  std::vsnprintf(line, sizeof line, format, arguments);
  std::string text(line);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  TraceMedia(3, "FFmpeg: " + text);
}

}  // namespace

void SendFfmpegMessagesToTrace() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_callback(&ForwardMessage); });
}

}  // namespace veyra::mediareader
