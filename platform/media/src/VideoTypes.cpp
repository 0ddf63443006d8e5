/*
 * Chooses one of the offered pixel formats for a list of requests in order of preference. When no
 * request matches, the choice falls back to pixel depth, guided by the render quality, unless the
 * caller wants matches only.
 */
#include "nuvmediatypes/VideoTypes.h"

#include <algorithm>

namespace nuvmediatypes {
namespace {

// The requests up to the first kPixelFormat_Invalid.
PixelFormatVector Requests(const PixelFormatVector& requested) {
  const auto end = std::find(requested.begin(), requested.end(), kPixelFormat_Invalid);
  return PixelFormatVector(requested.begin(), end);
}

// The offered list must not be empty. An exact match anywhere in it beats an earlier entry that
// shares just the fourcc.
const PixelFormat* FindOffered(PixelFormat request, const PixelFormatVector& offered) {
  if (request == kPixelFormat_Any) return &offered.front();
  for (const PixelFormat& f : offered) {
    if (f == request) return &f;
  }
  for (const PixelFormat& f : offered) {
    if (f.fourcc == request.fourcc) return &f;
  }
  return nullptr;
}

// Formats of unknown depth are skipped and ties keep the earlier one; if no depth is known, the
// first offered format is returned.
PixelFormat ByDepth(const PixelFormatVector& offered, bool deepest) {
  const PixelFormat* best = nullptr;
  for (const PixelFormat& f : offered) {
    const std::uint32_t depth = BytesPerPixel(f);
    if (depth == 0) continue;
    if (!best || (deepest ? depth > BytesPerPixel(*best) : depth < BytesPerPixel(*best))) best = &f;
  }
  return best ? *best : offered.front();
}

}  // namespace

std::uint32_t BytesPerPixel(PixelFormat format) {
  if (format.fourcc == kPixelFormat_BGRA_8u.fourcc || format.fourcc == kPixelFormat_ARGB_8u.fourcc) return 4;
  if (format.fourcc == kPixelFormat_BGRA_32f.fourcc) return 16;
  // Zero marks an unknown format, which callers test for.
  return 0;
}

PixelFormat SelectNearestPixelFormat(const PixelFormatVector& requested, const PixelFormatVector& offered,
                                     RenderQuality quality, bool exactOnly) {
  const PixelFormatVector requests = Requests(requested);
  if (offered.empty()) return requests.empty() ? kPixelFormat_Invalid : requests.front();
  // Request order comes first: a fourcc-only match for an earlier request beats an exact match for
  // a later one.
  for (const PixelFormat& request : requests) {
    if (const PixelFormat* match = FindOffered(request, offered)) return *match;
  }
  if (exactOnly) return kPixelFormat_Invalid;
  return ByDepth(offered, quality >= kRenderQuality_High);
}

}  // namespace nuvmediatypes
