#include "MediaInput.h"

#include <array>
#include <filesystem>
#include <string_view>

#include "MediaFailure.h"
#include "ffmpegbase/FfmpegError.h"

namespace veyra::mediareader {

using ffmpegbase::FfmpegErrorText;

namespace {

// Demuxers that open other files, URLs or programs than the one named: playlists,
// concatenation lists, numbered image sequences, compositions and scripts.
constexpr std::array<std::string_view, 13> kRefusedDemuxers{
    "hls", "concat", "image2", "dash", "ffmetadata", "lavfi", "sdp", "rtsp", "rtp", "sap", "imf", "webm_dash_manifest", "avisynth"};

bool IsRefused(std::string_view names) {
  // A demuxer's name may list several ("mov,mp4,m4a"); any refused one refuses it.
  while (!names.empty()) {
    const auto comma = names.find(',');
    const std::string_view name = names.substr(0, comma);
    for (const auto refused : kRefusedDemuxers)
      if (name == refused) return true;
    if (comma == std::string_view::npos) break;
    names.remove_prefix(comma + 1);
  }
  return false;
}

// Every demuxer of this build but the refused ones, as libavformat's whitelist text.
const std::string& AllowedDemuxers() {
  static const std::string allowed = [] {
    std::string text;
    void* state = nullptr;
    while (const AVInputFormat* demuxer = av_demuxer_iterate(&state)) {
      if (IsRefused(demuxer->name)) continue;
      if (!text.empty()) text += ',';
      text += demuxer->name;
    }
    return text;
  }();
  return allowed;
}

bool IsCoverPicture(const AVStream& stream) { return (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) != 0; }

// The stream libavformat finds best, or else the first usable one of the type.
AVStream* ChooseStream(AVFormatContext& format, AVMediaType type) {
  const int best = av_find_best_stream(&format, type, -1, -1, nullptr, 0);
  if (best >= 0 && !IsCoverPicture(*format.streams[best])) return format.streams[best];
  for (unsigned i = 0; i < format.nb_streams; ++i) {
    AVStream* stream = format.streams[i];
    if (stream->codecpar->codec_type == type && !IsCoverPicture(*stream)) return stream;
  }
  return nullptr;
}

// A frame larger than this (8192 x 8192) is refused by the decoder instead of allocated.
constexpr std::int64_t kMaxPixels = std::int64_t(1) << 26;

}  // namespace

MediaInput OpenMediaInput(const std::string& path, AVMediaType type, int threads) {
  std::error_code error;
  const auto fileStatus = std::filesystem::status(path, error);
  if (!std::filesystem::exists(fileStatus)) throw MediaFailure(path, "the file does not exist");
  if (!std::filesystem::is_regular_file(fileStatus)) throw MediaFailure(path, "not a regular file");

  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  ffmpegbase::DictionaryHandle optionsOwner(options);
  AVFormatContext* opened = avformat_alloc_context();
  if (!opened) throw MediaFailure(path, "out of memory");
  opened->format_whitelist = av_strdup(AllowedDemuxers().c_str());
  // The "file:" prefix keeps a name with a colon ("C:/clip.mov") a file name.
  AVDictionary* used = optionsOwner.release();
  const int result = avformat_open_input(&opened, ("file:" + path).c_str(), nullptr, &used);
  optionsOwner.reset(used);
  if (result < 0) throw MediaFailure(path, "not a media file that can be read (" + FfmpegErrorText(result) + ")");
  MediaInput input;
  input.format.reset(opened);
  if (const int found = avformat_find_stream_info(opened, nullptr); found < 0)
    throw MediaFailure(path, "its streams cannot be read (" + FfmpegErrorText(found) + ")");

  input.stream = ChooseStream(*opened, type);
  const char* kind = type == AVMEDIA_TYPE_VIDEO ? "video" : "audio";
  if (!input.stream) throw MediaFailure(path, std::string("has no ") + kind + " stream");
  for (unsigned i = 0; i < opened->nb_streams; ++i)
    if (opened->streams[i] != input.stream) opened->streams[i]->discard = AVDISCARD_ALL;

  const AVCodecParameters& parameters = *input.stream->codecpar;
  const AVCodec* decoder = avcodec_find_decoder(parameters.codec_id);
  if (!decoder)
    throw MediaFailure(path, std::string("no decoder for its ") + kind + " codec (" + avcodec_get_name(parameters.codec_id) + ")");
  input.codec.reset(avcodec_alloc_context3(decoder));
  if (!input.codec) throw MediaFailure(path, "out of memory");
  if (const int copied = avcodec_parameters_to_context(input.codec.get(), &parameters); copied < 0)
    throw MediaFailure(path, "its " + std::string(kind) + " parameters are not usable (" + FfmpegErrorText(copied) + ")");
  input.codec->pkt_timebase = input.stream->time_base;
  input.codec->thread_count = threads;
  input.codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  input.codec->max_pixels = kMaxPixels;
  if (const int codecOpened = avcodec_open2(input.codec.get(), decoder, nullptr); codecOpened < 0)
    throw MediaFailure(path, std::string("its ") + kind + " decoder (" + decoder->name + ") cannot open (" + FfmpegErrorText(codecOpened) + ")");
  return input;
}

}  // namespace veyra::mediareader
