#pragma once
// The host's 40-byte description of a wanted frame, passed by pointer. Its layout is
// fixed: code reads and writes it field by field and hashes its 40 bytes as they lie in
// memory, so the record has no padding and every field sits at the offset checked below.
#include <cstddef>
#include <cstdint>

#include "nuvmediatypes/VideoTypes.h"

namespace Hulm {

struct RenderParameters {
  nuvmediatypes::PixelFormat pixelFormat;            // offset 0, 8 bytes
  std::int32_t left = 0;                              // offset 8
  std::int32_t top = 0;                               // offset 12
  std::int32_t right = 0;                             // offset 16
  std::int32_t bottom = 0;                            // offset 20
  nuvmediatypes::PixelAspectRatio pixelAspectRatio;   // offset 24, 8 bytes
  nuvmediatypes::FieldType fieldType = nuvmediatypes::kFieldType_Progressive;      // offset 32
  nuvmediatypes::RenderQuality renderQuality = nuvmediatypes::kRenderQuality_High; // offset 36

  constexpr std::int32_t Width() const { return right - left; }
  constexpr std::int32_t Height() const { return bottom - top; }
};

static_assert(sizeof(RenderParameters) == 40);
static_assert(offsetof(RenderParameters, pixelFormat) == 0);
static_assert(offsetof(RenderParameters, left) == 8);
static_assert(offsetof(RenderParameters, top) == 12);
static_assert(offsetof(RenderParameters, right) == 16);
static_assert(offsetof(RenderParameters, bottom) == 20);
static_assert(offsetof(RenderParameters, pixelAspectRatio) == 24);
static_assert(offsetof(RenderParameters, fieldType) == 32);
static_assert(offsetof(RenderParameters, renderQuality) == 36);

}  // namespace Hulm
