#pragma once
// A WAV file of 32-bit float samples written with libsndfile, under a temporary name
// until Close completes it (OutputFile): an older file of the name is replaced only then,
// and a writer destroyed before a successful Close leaves no file. The same sound gives
// the same bytes: no PEAK chunk, whose time stamp would differ from run to run. A layout of speakers (mono, or the labels of 5.1) is written as
// WAVE_FORMAT_EXTENSIBLE with its channel mask, the only WAV form that carries speaker
// positions; other layouts give a plain WAV file. Sound whose data would not fit the
// 32-bit sizes of a RIFF file (about 4 GiB) is written as RF64, the 64-bit form of WAV,
// which keeps the speaker positions in its extensible format chunk.
// Move-free and copy-free; single-threaded.
#include <sndfile.h>

#include <cstdint>
#include <string>

#include "OutputFile.h"
#include "nuvmediatypes/AudioTypes.h"

namespace veyrahost {

class WavWriter {
 public:
  // Data bytes a RIFF WAV file holds at most: its sizes are 32-bit and the RIFF size also
  // counts the header chunks (fmt, fact), for which 64 KiB are left.
  static constexpr std::uint64_t kMaxRiffDataBytes = 0xFFFFFFFFull - 0x10000;

  // The bytes of `frames` frames of `channels` 32-bit floats.
  static std::uint64_t DataBytes(std::int64_t frames, std::uint32_t channels);
  // Whether that much sound needs RF64.
  static bool NeedsRF64(std::int64_t frames, std::uint32_t channels);

  // `layout` names the speakers when it has one label per channel; `frames` is how many
  // frames will be written, which picks WAV or RF64. Throws HostError with libsndfile's
  // reason when the file cannot be created or its speakers not recorded.
  WavWriter(std::string path, std::int32_t sampleRate, std::uint32_t channels,
            const nuvmediatypes::AudioChannelLayout& layout, std::int64_t frames);
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Appends `frames` interleaved frames. Throws HostError when the write fails.
  void Write(const float* interleaved, std::int64_t frames);
  // Completes the file. Throws HostError when it cannot be completed.
  void Close();
  // Whether the file is RF64.
  bool IsRF64() const { return mRF64; }

 private:
  std::string mPath;
  OutputFile mOutput;
  SNDFILE* mFile = nullptr;
  bool mRF64 = false;
};

}  // namespace veyrahost
