/*
 * Serves caption cues by index from a list moved in at creation; valid indexes run from 0 to the
 * count less one.
 */
#include "WebVTTCaptioningSource.h"

namespace Hulm {

Zyl::InterfaceRef<ICaptioningSource> WebVTTCaptioningSource::Create(std::vector<Cue> cues) {
  return Zyl::InterfaceRef<ICaptioningSource>(new WebVTTCaptioningSource(std::move(cues)));
}

std::uint32_t WebVTTCaptioningSource::GetCueCount() { return static_cast<std::uint32_t>(mCues.size()); }

Zyl::ResultCode WebVTTCaptioningSource::GetCue(std::uint32_t inIndex, nuvmediatypes::TickTime& outStart,
                                               nuvmediatypes::TickTime& outEnd,
                                               nuvcore::utility::UTF16String& outText) {
  // With 3 cues, index 3 fails here, and the three outputs keep whatever the caller had in them.
  if (inIndex >= mCues.size()) return Zyl::kResult_Failure;
  const Cue& cue = mCues[inIndex];
  outStart = cue.start;
  outEnd = cue.end;
  outText = cue.text;
  return Zyl::kResult_Success;
}

}  // namespace Hulm
