#pragma once
// The client's video renderer: renders go to the server's renderer; a cancel ends the
// waiting renders of that identifier at once and tells the server. Thread-safe.
#include <map>
#include <memory>
#include <mutex>

#include "RemoteObject.h"
#include "veyra/VideoRenderer.h"

namespace veyra {

class VideoRendererImpl : public VideoRenderer {
 public:
  VideoRendererImpl(std::shared_ptr<Connection> connection, std::uint64_t handle);
  void RenderVideo(RenderCallback callback, nuvcore::utility::Guid requestID, nuvmediatypes::RatioTime time) override;
  void CancelVideoRender(nuvcore::utility::Guid requestID) override;

 private:
  // Call numbers of the renders in flight, by request identifier; shared with their
  // completions, which may outlive the renderer.
  struct InFlight {
    std::mutex mutex;
    std::multimap<nuvcore::utility::Guid, std::uint64_t> calls;
  };
  std::shared_ptr<InFlight> mInFlight = std::make_shared<InFlight>();
  RemoteObject mRemote;
};

}  // namespace veyra
