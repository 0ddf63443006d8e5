#pragma once
// Opens one stream of a media file for decoding, safely: the file is read as a local
// file only (no other protocol), and by a demuxer that reads that one file (none that
// follows playlists, patterns or scripts to other files or programs). Thread-safe.
#include <string>

#include "ffmpegbase/FfmpegHandles.h"

namespace veyra::mediareader {

struct MediaInput {
  ffmpegbase::InputHandle format;
  ffmpegbase::CodecHandle codec;
  AVStream* stream = nullptr;  // owned by format
};

// The best stream of `type` (attached cover pictures left out) with its decoder open on
// `threads` threads (0: as many as libavcodec chooses). Throws MediaFailure naming why.
MediaInput OpenMediaInput(const std::string& path, AVMediaType type, int threads);

}  // namespace veyra::mediareader
