#pragma once
// The pixel formats a linked clip offers over its length, as a host learns them: the
// source object's AdjustRenderParameters picks a format per time, so asking it at each
// frame start for a list of candidate formats (the clip's native ones and the three
// the reference server paints, by four-character code) and for a format it does not
// offer (at high and at draft quality) shows which it offers where. Consecutive frames
// with the same formats make one range. At most kMaxSamples frame starts are asked,
// evenly spread. May block while the plug-in fetches the editor's timeline data;
// single-threaded.
#include <cstdint>
#include <string>
#include <vector>

#include "Hulm/IVideoSource.h"
#include "nuvmediatypes/VideoTypes.h"

namespace veyrahost {

struct FormatRange {
  std::int64_t startTicks = 0;
  std::int64_t endTicks = 0;
  std::vector<nuvmediatypes::PixelFormat> formats;
};

inline constexpr std::int64_t kMaxSamples = 2000;

std::vector<FormatRange> ProbeTimelineFormats(Hulm::IVideoSource& video);

// "BGRA", or "0x12345678" for a code that is not four printable characters; properties
// other than the default follow in hexadecimal: "ARGB/0x7".
std::string PixelFormatText(const nuvmediatypes::PixelFormat& format);

}  // namespace veyrahost
