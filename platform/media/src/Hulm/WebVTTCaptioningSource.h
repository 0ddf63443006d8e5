#pragma once
// A captioning source holding cues read from WebVTT text. The cues never change, so
// every slot is safe from any thread. Counted with a plain atomic count.
#include <atomic>
#include <vector>

#include "Hulm/ICaptioningSource.h"
#include "Zyl/InterfaceRef.h"

namespace Hulm {

class WebVTTCaptioningSource final : public ICaptioningSource {
 public:
  struct Cue {
    nuvmediatypes::TickTime start;
    nuvmediatypes::TickTime end;
    nuvcore::utility::UTF16String text;
  };

  static Zyl::InterfaceRef<ICaptioningSource> Create(std::vector<Cue> cues);

  std::int32_t AddRef() override;
  std::int32_t Release() override;
  Zyl::ResultCode QueryInterface(const Zyl::InterfaceID& iid, void** out) override;
  Zyl::ResultCode QueryInterfaceNoAddRef(const Zyl::InterfaceID& iid, void** out) override;

  std::uint32_t GetCueCount() override;
  Zyl::ResultCode GetCue(std::uint32_t inIndex, nuvmediatypes::TickTime& outStart, nuvmediatypes::TickTime& outEnd,
                         nuvcore::utility::UTF16String& outText) override;

 private:
  explicit WebVTTCaptioningSource(std::vector<Cue> cues) : mCues(std::move(cues)) {}
  ~WebVTTCaptioningSource() override = default;

  std::atomic<std::int32_t> mRefCount{0};
  const std::vector<Cue> mCues;
};

}  // namespace Hulm
