#include "WavWriter.h"

#include <cstdio>
#include <set>
#include <vector>

#include "HostError.h"

namespace veyrahost {
namespace {

// The speaker of a host channel label, or SF_CHANNEL_MAP_INVALID for none.
int SpeakerOf(std::uint32_t label, std::size_t channels) {
  switch (label) {
    case nuvmediatypes::kAudioChannelLabel_Discrete: return channels == 1 ? SF_CHANNEL_MAP_MONO : SF_CHANNEL_MAP_INVALID;
    case nuvmediatypes::kAudioChannelLabel_Left: return SF_CHANNEL_MAP_LEFT;
    case nuvmediatypes::kAudioChannelLabel_Right: return SF_CHANNEL_MAP_RIGHT;
    case nuvmediatypes::kAudioChannelLabel_Center: return SF_CHANNEL_MAP_CENTER;
    case nuvmediatypes::kAudioChannelLabel_LFE: return SF_CHANNEL_MAP_LFE;
    case nuvmediatypes::kAudioChannelLabel_LeftSurround: return SF_CHANNEL_MAP_REAR_LEFT;
    case nuvmediatypes::kAudioChannelLabel_RightSurround: return SF_CHANNEL_MAP_REAR_RIGHT;
    default: return SF_CHANNEL_MAP_INVALID;
  }
}

}  // namespace

WavWriter::WavWriter(std::string path, std::int32_t sampleRate, std::uint32_t channels)
    : mPath(std::move(path)), mChannels(channels) {
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = static_cast<int>(channels);
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  mFile = sf_open(mPath.c_str(), SFM_WRITE, &info);
  if (!mFile) throw HostError(Zyl::kResult_Failure, "Cannot write " + mPath + ": " + sf_strerror(nullptr));
}

WavWriter::~WavWriter() {
  if (mFile) sf_close(mFile);
  if (!mComplete) std::remove(mPath.c_str());
}

void WavWriter::SetChannelLayout(const nuvmediatypes::AudioChannelLayout& layout) {
  if (layout.size() != mChannels) return;
  std::vector<int> speakers;
  std::set<int> seen;
  for (const auto& channel : layout) {
    const int speaker = SpeakerOf(channel.label, layout.size());
    if (speaker == SF_CHANNEL_MAP_INVALID || !seen.insert(speaker).second) return;
    speakers.push_back(speaker);
  }
  // A layout the file format cannot describe is written without positions.
  sf_command(mFile, SFC_SET_CHANNEL_MAP_INFO, speakers.data(), static_cast<int>(speakers.size() * sizeof(int)));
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
  mComplete = true;
}

}  // namespace veyrahost
