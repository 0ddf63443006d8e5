#pragma once
// A video renderer of one source with one set of VideoRenderOptions, made by
// Source::GetVideoRenderer. Thread-safe: any thread may render and cancel at once.
// Destroying the renderer answers its renders in flight with kConnectionStatus_ObjectDestroyed.
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <cstdint>

#include "nuvcore/utility/Guid.h"
#include "nuvmediatypes/Time.h"
#include "xlane/BinaryReference.h"

namespace veyra {

class VideoRenderer {
 public:
  // Request identifier, the frame block (header xlane::VideoBlockHeader, then pixels;
  // empty on failure) and the status (0 = success).
  using RenderCallback =
      boost::function<void(nuvcore::utility::Guid, boost::shared_ptr<xlane::BinaryReference>, std::int32_t)>;

  virtual ~VideoRenderer() = default;

  // Renders the frame at a time in seconds from the source's start. The callback comes
  // once, on a link-client thread, with the request identifier given here. Any thread.
  virtual void RenderVideo(RenderCallback callback, nuvcore::utility::Guid requestID, nuvmediatypes::RatioTime time) = 0;

  // Cancels a render in flight: its callback comes now with kConnectionStatus_Cancelled
  // (-6) and no block, unless it has already come. An unknown identifier is ignored. Any thread.
  virtual void CancelVideoRender(nuvcore::utility::Guid requestID) = 0;
};

}  // namespace veyra
