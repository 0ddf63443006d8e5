#pragma once
// A contact sheet of a run of frames: thumbnails of up to kMaxThumbnails frames,
// evenly spread over the run, in a grid of up to kColumns columns, in run order.
// Add may be called from any thread; Write after every Add has returned.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "RgbaImage.h"

namespace veyrahost {

class ContactSheet {
 public:
  static constexpr std::int64_t kMaxThumbnails = 100;
  static constexpr std::int32_t kColumns = 10;
  static constexpr std::int32_t kThumbWidth = 192;
  static constexpr std::int32_t kThumbHeight = 108;

  // A sheet for a run of `frameCount` frames (positions 0 to frameCount - 1).
  explicit ContactSheet(std::int64_t frameCount);

  // Whether the frame at this position of the run goes on the sheet. Any thread.
  bool Wants(std::int64_t position) const { return mSlots.count(position) != 0; }
  // Puts the frame at this position on the sheet, scaled down; ignored when not wanted.
  // Any thread.
  void Add(std::int64_t position, const RgbaImage& frame);
  // Writes the sheet as PNG; a slot whose frame was not added stays blank. Throws
  // HostError when the file cannot be written.
  void Write(const std::string& path) const;

 private:
  std::map<std::int64_t, std::size_t> mSlots;  // run position -> slot, fixed at construction
  mutable std::mutex mMutex;
  std::vector<RgbaImage> mThumbnails;  // by slot
};

}  // namespace veyrahost
