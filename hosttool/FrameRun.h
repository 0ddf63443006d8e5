#pragma once
// Renders a list of a linked clip's frames the way a host asks for them: the record is
// normalised with AdjustRenderParameters, then the frame comes from GetFrame, or,
// asynchronously, from StartFrameRender for the frames next in the list and then
// GetFrame. Worker threads take the frames in list order and hand each to the caller's
// delivery on the worker's thread; a progress bar shows the run on a terminal. Call
// Render from one thread.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "LinkedClip.h"
#include "Quor/IVideoFrame.h"
#include "nuvmediatypes/Time.h"
#include "nuvmediatypes/VideoTypes.h"

namespace veyrahost {

struct FrameRequest {
  std::int32_t width = 0;  // asked size; 0 x 0 asks for the clip's own size
  std::int32_t height = 0;
  nuvmediatypes::RenderQuality quality = nuvmediatypes::kRenderQuality_High;
  std::int32_t threads = 1;
  bool async = false;
};

class FrameRun {
 public:
  // Frames StartFrameRender asks for ahead of the frame a worker waits for.
  static constexpr std::size_t kLookahead = 4;
  static constexpr std::size_t kBytesPerPixel = 4;
  static constexpr std::size_t kBlockMargin = std::size_t(64) << 10;

  // One delivered frame: its place in the list, its index and time. Called on the
  // workers' threads at once; it may throw to stop the run.
  using Delivery =
      std::function<void(std::size_t position, std::int64_t index, nuvmediatypes::TickTime time, Quor::IVideoFrame& frame)>;

  // The frames a run holds at once: one per worker, and with async the frames each
  // worker starts ahead of the one it waits for.
  static std::size_t FramesInFlight(const FrameRequest& request);
  // What the frames in flight keep of memory, at the size the run asks for the first
  // frame of the list (8-bit BGRA), with room for each block's header and page rounding.
  static std::size_t BytesInFlight(const LinkedClip& clip, const std::vector<std::int64_t>& frames,
                                   const FrameRequest& request);

  // The time a host asks for the frame at.
  static nuvmediatypes::TickTime TimeOf(const LinkedClip& clip, std::int64_t index);

  // Renders every frame of the list (indices within the clip). Throws HostError for a
  // frame that fails (its result code), or what a delivery threw; the other workers stop
  // at their next frame.
  static void Render(const LinkedClip& clip, const std::vector<std::int64_t>& frames, const FrameRequest& request,
                     const std::string& progressLabel, const Delivery& deliver);
};

}  // namespace veyrahost
