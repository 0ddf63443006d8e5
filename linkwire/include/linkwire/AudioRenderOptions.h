#pragma once
// What an audio renderer renders: the channel layout and the sample rate of the
// blocks it delivers. A value type; const members are safe from any thread.
#include <utility>

#include "nuvmediatypes/AudioTypes.h"
#include "nuvmediatypes/Time.h"

namespace veyra {

class AudioRenderOptions {
 public:
  // Defaults: empty layout and invalid rate, meaning the source's own layout and rate.
  AudioRenderOptions() = default;

  void SetAudioChannelLayout(nuvmediatypes::AudioChannelLayout layout) { mLayout = std::move(layout); }
  const nuvmediatypes::AudioChannelLayout& GetAudioChannelLayout() const { return mLayout; }

  // The duration of one sample in ticks (nuvmediatypes::FrameRate).
  void SetSampleRate(nuvmediatypes::FrameRate rate) { mRate = rate; }
  nuvmediatypes::FrameRate GetSampleRate() const { return mRate; }

  friend bool operator==(const AudioRenderOptions&, const AudioRenderOptions&) = default;

 private:
  nuvmediatypes::AudioChannelLayout mLayout;
  nuvmediatypes::FrameRate mRate;
};

}  // namespace veyra
