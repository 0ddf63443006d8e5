#pragma once
// Renders a list of a linked clip's frames (FrameRun) and writes each as
// DIR/frame-NNNNNN.png (the frame index, at least six digits), with a contact sheet and
// a manifest line per frame when asked. Call from one thread.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "FrameRun.h"
#include "LinkedClip.h"

namespace veyrahost {

struct FrameJob {
  std::vector<std::int64_t> frames;  // in the order asked, each once, within the clip
  FrameRequest request;
  std::filesystem::path outDir;                   // made when missing
  std::optional<std::filesystem::path> sheet;     // contact sheet file, when wanted
  std::optional<std::filesystem::path> manifest;  // manifest file, when wanted
};

struct FrameRunResult {
  std::int64_t frames = 0;  // frames written
  std::int32_t width = 0;   // size of the frames written
  std::int32_t height = 0;
};

class FrameWriter {
 public:
  // Writes the job's frames, making the folders first. Throws HostError for an empty
  // list, a frame that fails (its result code), or a file that cannot be written; the
  // other workers stop at their next frame.
  static FrameRunResult Write(const LinkedClip& clip, const FrameJob& job);
};

}  // namespace veyrahost
