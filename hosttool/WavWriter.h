#pragma once
// A WAV file of 32-bit float samples written with libsndfile. The file is created (or
// replaced) on construction; a writer destroyed before a successful Close removes the
// incomplete file. A layout of speakers (mono, or the labels of 5.1) is written as
// WAVE_FORMAT_EXTENSIBLE with its channel mask, the only WAV form that carries speaker
// positions; other layouts give a plain WAV file. Move-free and copy-free; single-threaded.
#include <sndfile.h>

#include <cstdint>
#include <string>

#include "nuvmediatypes/AudioTypes.h"

namespace veyrahost {

class WavWriter {
 public:
  // `layout` names the speakers when it has one label per channel. Throws HostError with
  // libsndfile's reason when the file cannot be created or its speakers not recorded.
  WavWriter(std::string path, std::int32_t sampleRate, std::uint32_t channels,
            const nuvmediatypes::AudioChannelLayout& layout);
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Appends `frames` interleaved frames. Throws HostError when the write fails.
  void Write(const float* interleaved, std::int64_t frames);
  // Completes the file. Throws HostError when it cannot be completed.
  void Close();

 private:
  std::string mPath;
  SNDFILE* mFile = nullptr;
  bool mComplete = false;
};

}  // namespace veyrahost
