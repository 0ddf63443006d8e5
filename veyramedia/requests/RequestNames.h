#pragma once
// The names of the five named requests the plug-in sends to the editor's render server.
#include <string_view>

namespace VeyraMedia::RequestNames {

inline constexpr std::u8string_view kGetMaximumRenderQuality = u8"com.orvane.veyra.Splica.GetMaximumRenderQuality";
inline constexpr std::u8string_view kGetCaptioningDataFromSource =
    u8"com.orvane.veyra.Splica.GetCaptioningDataFromSource";
inline constexpr std::u8string_view kGetStillRanges = u8"com.orvane.veyra.Splica.GetStillRanges";
inline constexpr std::u8string_view kGetAcceleratedRendererTimelineData =
    u8"com.orvane.veyra.Splica.GetAcceleratedRendererTimelineData";
inline constexpr std::u8string_view kDetermineSmartRenderSegmentsInRange =
    u8"com.orvane.veyra.Splica.DetermineSmartRenderSegmentsInRange";

}  // namespace VeyraMedia::RequestNames
