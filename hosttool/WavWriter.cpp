#include "WavWriter.h"

#include <limits>
#include <set>
#include <vector>

#include "HostError.h"

namespace veyrahost {
namespace {

// The speaker of a host channel label, or SF_CHANNEL_MAP_INVALID for none: the
// positions of a WAVE_FORMAT_EXTENSIBLE channel mask, which plays mono from the centre
// (libsndfile takes no mono position for that mask).
int SpeakerOf(std::uint32_t label, std::size_t channels) {
  switch (label) {
    case nuvmediatypes::kAudioChannelLabel_Discrete:
      return channels == 1 ? SF_CHANNEL_MAP_CENTER : SF_CHANNEL_MAP_INVALID;
    case nuvmediatypes::kAudioChannelLabel_Left: return SF_CHANNEL_MAP_LEFT;
    case nuvmediatypes::kAudioChannelLabel_Right: return SF_CHANNEL_MAP_RIGHT;
    case nuvmediatypes::kAudioChannelLabel_Center: return SF_CHANNEL_MAP_CENTER;
    case nuvmediatypes::kAudioChannelLabel_LFE: return SF_CHANNEL_MAP_LFE;
    case nuvmediatypes::kAudioChannelLabel_LeftSurround: return SF_CHANNEL_MAP_REAR_LEFT;
    case nuvmediatypes::kAudioChannelLabel_RightSurround: return SF_CHANNEL_MAP_REAR_RIGHT;
    default: return SF_CHANNEL_MAP_INVALID;
  }
}

// One distinct speaker per channel, or nothing when the layout does not name them.
std::vector<int> SpeakersOf(const nuvmediatypes::AudioChannelLayout& layout, std::uint32_t channels) {
  if (layout.size() != channels) return {};
  std::vector<int> speakers;
  std::set<int> seen;
  for (const auto& channel : layout) {
    const int speaker = SpeakerOf(channel.label, layout.size());
    if (speaker == SF_CHANNEL_MAP_INVALID || !seen.insert(speaker).second) return {};
    speakers.push_back(speaker);
  }
  return speakers;
}

}  // namespace

std::uint64_t WavWriter::DataBytes(std::int64_t frames, std::uint32_t channels) {
  if (frames <= 0) return 0;
  const auto bytes = static_cast<unsigned __int128>(frames) * channels * sizeof(float);
  constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
  return bytes > kMost ? kMost : static_cast<std::uint64_t>(bytes);
}

bool WavWriter::NeedsRF64(std::int64_t frames, std::uint32_t channels) {
  return DataBytes(frames, channels) > kMaxRiffDataBytes;
}

WavWriter::WavWriter(std::string path, std::int32_t sampleRate, std::uint32_t channels,
                     const nuvmediatypes::AudioChannelLayout& layout, std::int64_t frames)
    : mPath(std::move(path)), mOutput(mPath), mRF64(NeedsRF64(frames, channels)) {
  std::vector<int> speakers = SpeakersOf(layout, channels);
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = static_cast<int>(channels);
  // libsndfile writes a channel mask only in the extensible form; RF64 always has it.
  const int container = mRF64 ? SF_FORMAT_RF64 : speakers.empty() ? SF_FORMAT_WAV : SF_FORMAT_WAVEX;
  info.format = container | SF_FORMAT_FLOAT;
  mFile = sf_open(mOutput.TemporaryPath().c_str(), SFM_WRITE, &info);
  if (!mFile) throw HostError(Zyl::kResult_Failure, "Cannot write " + mPath + ": " + sf_strerror(nullptr));
  // The PEAK chunk carries the time it was written: two runs would differ in it.
  sf_command(mFile, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
  if (speakers.empty()) return;
  if (sf_command(mFile, SFC_SET_CHANNEL_MAP_INFO, speakers.data(), static_cast<int>(speakers.size() * sizeof(int))) ==
      SF_TRUE)
    return;
  // The destructor does not run for a constructor that throws: close here (the
  // temporary file goes with mOutput).
  const std::string reason = sf_strerror(mFile);
  sf_close(mFile);
  throw HostError(Zyl::kResult_Failure, "Cannot record the speaker positions in " + mPath + ": " + reason);
}

WavWriter::~WavWriter() {
  if (mFile) sf_close(mFile);
}

void WavWriter::Write(const float* interleaved, std::int64_t frames) {
  if (sf_writef_float(mFile, interleaved, frames) != frames)
    throw HostError(Zyl::kResult_Failure, "Writing " + mPath + " failed: " + sf_strerror(mFile));
}

void WavWriter::Close() {
  if (!mFile) return;
  SNDFILE* file = mFile;
  mFile = nullptr;
  if (sf_close(file) != 0) throw HostError(Zyl::kResult_Failure, "Completing " + mPath + " failed.");
  mOutput.Commit();
}

}  // namespace veyrahost
