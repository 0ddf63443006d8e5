#pragma once
// Renders a run of a linked clip's frames and writes each as DIR/frame-NNNNNN.png
// (the frame index, at least six digits), the way a host asks for frames: the record
// is normalised with AdjustRenderParameters, then the frame comes from GetFrame, or,
// asynchronously, from StartFrameRender for the frames ahead and then GetFrame. Worker
// threads share the run; a progress bar shows it on a terminal. Call from one thread.
#include <cstdint>
#include <filesystem>
#include <optional>

#include "LinkedClip.h"
#include "nuvmediatypes/VideoTypes.h"

namespace veyrahost {

struct FrameJob {
  std::int64_t first = 0;  // first frame index
  std::int64_t end = 0;    // one past the last
  std::int32_t width = 0;  // asked size; 0 x 0 asks for the clip's own size
  std::int32_t height = 0;
  nuvmediatypes::RenderQuality quality = nuvmediatypes::kRenderQuality_High;
  std::int32_t threads = 1;
  bool async = false;
  std::filesystem::path outDir;                // made when missing
  std::optional<std::filesystem::path> sheet;  // contact sheet file, when wanted
};

struct FrameRunResult {
  std::int64_t frames = 0;  // frames written
  std::int32_t width = 0;   // size of the frames written
  std::int32_t height = 0;
};

class FrameWriter {
 public:
  // Frames StartFrameRender asks for ahead of the frame a worker waits for.
  static constexpr std::int64_t kLookahead = 4;

  // Writes the job's frames, making the folders first. Throws HostError for a run
  // outside the clip (before anything is made), a frame that fails (its result code),
  // or a file that cannot be written; the other workers stop at their next frame.
  static FrameRunResult Write(const LinkedClip& clip, const FrameJob& job);
};

}  // namespace veyrahost
