#pragma once
// A captioning source holding cues read from WebVTT text. The cues never change, so
// every slot is safe from any thread.
#include <vector>

#include "Hulm/ICaptioningSource.h"
#include "Zyl/CountedComponent.h"
#include "Zyl/InterfaceRef.h"

namespace Hulm {

class WebVTTCaptioningSource final : public Zyl::CountedComponent<WebVTTCaptioningSource, ICaptioningSource> {
 public:
  struct Cue {
    nuvmediatypes::TickTime start;
    nuvmediatypes::TickTime end;
    nuvcore::utility::UTF16String text;
  };

  static Zyl::InterfaceRef<ICaptioningSource> Create(std::vector<Cue> cues);

  std::uint32_t GetCueCount() override;
  Zyl::ResultCode GetCue(std::uint32_t inIndex, nuvmediatypes::TickTime& outStart, nuvmediatypes::TickTime& outEnd,
                         nuvcore::utility::UTF16String& outText) override;

 private:
  explicit WebVTTCaptioningSource(std::vector<Cue> cues) : mCues(std::move(cues)) {}
  ~WebVTTCaptioningSource() override = default;

  const std::vector<Cue> mCues;
};

}  // namespace Hulm
