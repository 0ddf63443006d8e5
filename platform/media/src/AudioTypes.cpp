/*
 * Builds channel layouts from lists of speaker labels, one description per label in list order,
 * and offers a ready six-channel layout made that way.
 */
#include "nuvmediatypes/AudioTypes.h"

namespace nuvmediatypes {

AudioChannelLayout MakeChannelLayout(std::initializer_list<std::uint32_t> labels) {
  AudioChannelLayout layout;
  layout.reserve(labels.size());
  for (std::uint32_t label : labels) layout.push_back(AudioChannelDescription{label});
  return layout;
}

AudioChannelLayout CreateLegacy51ChannelLayout() {
  // Position in this list becomes position in the layout.
  return MakeChannelLayout({kAudioChannelLabel_Left, kAudioChannelLabel_Right, kAudioChannelLabel_Center,
                            kAudioChannelLabel_LFE, kAudioChannelLabel_LeftSurround,
                            kAudioChannelLabel_RightSurround});
}

}  // namespace nuvmediatypes
