#pragma once
// The properties of a linked clip as a host reads them from its media info and source
// object, and their two printed forms: aligned text lines for people and one JSON
// object for programs. Reading may block (the XMP packet is rendered); single-threaded.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "Hulm/IMediaInfo.h"
#include "TimelineFormats.h"

namespace veyrahost {

struct ClipProperties {
  std::string name;
  std::string displayName;
  std::string filePath;
  std::string sourceID;
  double duration = 0;           // seconds
  std::string frameRateText;     // exact, "24000/1001"
  double frameRate = 0;          // frames per second
  std::int64_t frameCount = 0;  // frames that `frames --frames 0:end` writes
  std::int32_t width = 0;        // the size of the clip's frames, as `frames` writes them
  std::int32_t height = 0;
  std::int32_t itemWidth = 0;    // the item's own frame size (its frame rectangle); an
  std::int32_t itemHeight = 0;   // interlaced item of odd height has frames a row taller
  std::int32_t pixelAspectNumerator = 1;
  std::int32_t pixelAspectDenominator = 1;
  std::int32_t fieldType = 0;    // 0 progressive, 1 upper first, 2 lower first, 3 unknown, 4 any
  double start = 0;              // seconds
  double workIn = 0;
  double workOut = 0;
  bool dropFrame = false;
  std::string alphaMatteColor;   // "#RRGGBB"
  std::vector<FormatRange> timelinePixelFormats;  // the formats offered, range by range
  bool hasAudio = false;
  double sampleRate = 0;         // samples per second; 0 without sound
  std::vector<std::uint32_t> channelLayout;  // one label per channel
  std::int32_t hostKind = 0;     // the host kind the clip was read in
  bool audioUsable = false;      // the sound is heard in this host kind (false: reads give silence)
  std::string contentIdentifier;
  std::string documentIdentifier;
  std::uint64_t xmpSize = 0;     // bytes of the XMP packet
};

// Throws HostError when the media info lacks an interface a host relies on.
ClipProperties ReadClipProperties(Hulm::IMediaInfo& info);

void WriteClipText(const ClipProperties& clip, std::ostream& out);
// One line: {"name": ..., "duration": seconds, "frameRate": frames per second, ...}.
void WriteClipJSON(const ClipProperties& clip, std::ostream& out);

}  // namespace veyrahost
