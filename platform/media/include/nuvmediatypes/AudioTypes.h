#pragma once
// Host audio types: one 32-bit label per channel.
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace nuvmediatypes {

struct AudioChannelDescription {
  std::uint32_t label = 0;
  friend constexpr bool operator==(const AudioChannelDescription&, const AudioChannelDescription&) = default;
};

inline constexpr std::uint32_t kAudioChannelLabel_Discrete = 0;
inline constexpr std::uint32_t kAudioChannelLabel_Left = 100;
inline constexpr std::uint32_t kAudioChannelLabel_Right = 101;
inline constexpr std::uint32_t kAudioChannelLabel_Center = 102;
inline constexpr std::uint32_t kAudioChannelLabel_LFE = 103;
inline constexpr std::uint32_t kAudioChannelLabel_LeftSurround = 104;
inline constexpr std::uint32_t kAudioChannelLabel_RightSurround = 105;

using AudioChannelLayout = std::vector<AudioChannelDescription>;

// The legacy 5.1 layout: left, right, centre, LFE, left surround, right surround
// (labels 100 to 105, in that order). Pure function, safe from any thread.
AudioChannelLayout CreateLegacy51ChannelLayout();
// One channel description per label, in order.
AudioChannelLayout MakeChannelLayout(std::initializer_list<std::uint32_t> labels);

}  // namespace nuvmediatypes
