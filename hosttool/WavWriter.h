#pragma once
// A WAV file of 32-bit float samples written with libsndfile. The file is created (or
// replaced) on construction; a writer destroyed before a successful Close removes the
// incomplete file. Move-free and copy-free; single-threaded.
#include <sndfile.h>

#include <cstdint>
#include <string>

#include "nuvmediatypes/AudioTypes.h"

namespace veyrahost {

class WavWriter {
 public:
  // Throws HostError with libsndfile's reason when the file cannot be created.
  WavWriter(std::string path, std::int32_t sampleRate, std::uint32_t channels);
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Records the speaker of each channel (mono, or the labels of 5.1) before any frame
  // is written; other layouts are written without speaker positions.
  void SetChannelLayout(const nuvmediatypes::AudioChannelLayout& layout);
  // Appends `frames` interleaved frames. Throws HostError when the write fails.
  void Write(const float* interleaved, std::int64_t frames);
  // Completes the file. Throws HostError when it cannot be completed.
  void Close();

 private:
  std::string mPath;
  std::uint32_t mChannels;
  SNDFILE* mFile = nullptr;
  bool mComplete = false;
};

}  // namespace veyrahost
