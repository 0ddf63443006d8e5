#pragma once
// FrameSize: the width and height of a render parameters record or a native frame rect,
// computed in 64 bits so that edges far apart, or a native rect whose far edge wrapped
// around, cannot overflow; and the one limit on the sides a frame can have, shared by
// the normalisation of requests and by frame rendering. Pure; any thread.
#include <cstdint>

#include "Hulm/RenderParameters.h"
#include "Pixa/WrapVideoFrameAroundBinaryReference.h"
#include "nuvmediatypes/VideoTypes.h"

namespace VeyraMedia {

// The largest side of a frame: no larger block can be wrapped as a frame.
inline constexpr std::int64_t kMaxFrameDimension = Pixa::kMaxVideoFrameDimension;

struct FrameSize {
  std::int64_t width = 0;
  std::int64_t height = 0;

  // right - left and bottom - top of a record.
  static constexpr FrameSize Of(const Hulm::RenderParameters& record) {
    return {std::int64_t(record.right) - record.left, std::int64_t(record.bottom) - record.top};
  }
  // right - left and bottom - top of a native frame rect.
  static constexpr FrameSize Of(const nuvmediatypes::FrameRect& rect) {
    return {std::int64_t(rect.right) - rect.left, std::int64_t(rect.bottom) - rect.top};
  }

  // Both sides from 0 to kMaxFrameDimension. 0 is allowed: it stands for the native size.
  constexpr bool IsFrameSize() const { return IsSide(width) && IsSide(height); }
  constexpr bool HasZeroSide() const { return width == 0 || height == 0; }

  friend constexpr bool operator==(const FrameSize&, const FrameSize&) = default;

 private:
  static constexpr bool IsSide(std::int64_t side) { return side >= 0 && side <= kMaxFrameDimension; }
};

}  // namespace VeyraMedia
