// The audio side of the source. The format queries forward to the link source; reading
// audio is not offered yet: both reads answer "not supported" and leave the buffer alone.
#include <algorithm>

#include "source/VeyraSource.h"

namespace VeyraMedia {

namespace {

// The host's legacy 5.1 layout, taken once when the library is loaded.
const nuvmediatypes::AudioChannelLayout kLegacy51Layout = nuvmediatypes::CreateLegacy51ChannelLayout();

bool HasLabel(const nuvmediatypes::AudioChannelLayout& layout, std::uint32_t label) {
  return std::any_of(layout.begin(), layout.end(),
                     [label](const nuvmediatypes::AudioChannelDescription& channel) { return channel.label == label; });
}

// 0 mono (label 0), 1 stereo (100 then 101), 2 six channels holding every legacy 5.1
// label, 3 any 32 channels, -1 anything else.
std::int32_t ChannelTypeCode(const nuvmediatypes::AudioChannelLayout& layout) {
  switch (layout.size()) {
    case 1:
      return layout[0].label == nuvmediatypes::kAudioChannelLabel_Discrete ? 0 : -1;
    case 2:
      return layout[0].label == nuvmediatypes::kAudioChannelLabel_Left &&
                     layout[1].label == nuvmediatypes::kAudioChannelLabel_Right
                 ? 1
                 : -1;
    case 6:
      return std::all_of(kLegacy51Layout.begin(), kLegacy51Layout.end(),
                         [&layout](const nuvmediatypes::AudioChannelDescription& channel) {
                           return HasLabel(layout, channel.label);
                         })
                 ? 2
                 : -1;
    case 32:
      return 3;
    default:
      return -1;
  }
}

}  // namespace

nuvmediatypes::FrameRate VeyraSource::GetSampleRate() { return CopyLinkSource()->GetAudioSampleRate(); }

std::int32_t VeyraSource::GetChannelType() { return ChannelTypeCode(CopyLinkSource()->GetAudioChannelLayout()); }

std::uint32_t VeyraSource::GetNumChannels() {
  return static_cast<std::uint32_t>(CopyLinkSource()->GetAudioChannelLayout().size());
}

nuvmediatypes::AudioChannelLayout VeyraSource::GetChannelLayout() { return CopyLinkSource()->GetAudioChannelLayout(); }

std::int32_t VeyraSource::GetFixedTypeCode() { return 6; }

Zyl::ResultCode VeyraSource::ReadAtPosition(void*, Velm::AudioBuffer&, nuvmediatypes::TickTime) {
  return Zyl::kResult_NotSupported;
}

ZylUnknown* VeyraSource::GetOptionalInterface() { return nullptr; }

bool VeyraSource::GetSequentialFlagA() { return false; }

bool VeyraSource::GetSequentialFlagB() { return false; }

Zyl::ResultCode VeyraSource::ReadNext(void*, Velm::AudioBuffer&, bool) { return Zyl::kResult_NotSupported; }

}  // namespace VeyraMedia
