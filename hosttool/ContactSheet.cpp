#include "ContactSheet.h"

#include <algorithm>

#include "PngFile.h"

namespace veyrahost {
namespace {

constexpr std::int32_t kGap = 4;
constexpr std::uint32_t kBackground = 0x202020ff;

}  // namespace

ContactSheet::ContactSheet(std::int64_t frameCount) {
  // With 250 frames there are 100 slots, at positions 0, 2, 5, 7 and so on.
  const std::int64_t slots = std::min(frameCount, kMaxThumbnails);
  // Slot k shows position floor(k * count / slots): distinct positions, first one 0.
  for (std::int64_t k = 0; k < slots; ++k) mSlots.emplace(k * frameCount / slots, static_cast<std::size_t>(k));
  mThumbnails.resize(mSlots.size());
}

void ContactSheet::Add(std::int64_t position, const RgbaImage& frame) {
  const auto slot = mSlots.find(position);
  if (slot == mSlots.end()) return;
  // A frame smaller than a cell fills it too: a 1 x 1 clip's sheet would be a grid of dots.
  RgbaImage thumbnail = frame.ScaledToFit(kThumbWidth, kThumbHeight, true);
  std::lock_guard lock(mMutex);
  mThumbnails[slot->second] = std::move(thumbnail);
}

void ContactSheet::Write(const std::string& path) const {
  std::lock_guard lock(mMutex);
  const auto count = static_cast<std::int32_t>(mThumbnails.size());
  // At least 1, so that an empty sheet does not divide by zero below; 23 thumbnails give 10
  // columns and 3 rows.
  const std::int32_t columns = std::clamp(count, 1, kColumns);
  const std::int32_t rows = std::max(1, (count + columns - 1) / columns);
  RgbaImage sheet(kGap + columns * (kThumbWidth + kGap), kGap + rows * (kThumbHeight + kGap), kBackground);
  for (std::int32_t slot = 0; slot < count; ++slot) {
    const RgbaImage& thumbnail = mThumbnails[static_cast<std::size_t>(slot)];
    // Centred in its cell.
    const std::int32_t x = kGap + (slot % columns) * (kThumbWidth + kGap) + (kThumbWidth - thumbnail.width) / 2;
    const std::int32_t y = kGap + (slot / columns) * (kThumbHeight + kGap) + (kThumbHeight - thumbnail.height) / 2;
    sheet.Paste(thumbnail, x, y);
  }
  WritePngFile(path, sheet);
}

}  // namespace veyrahost
