// AdjustRenderParameters: normalises a frame request to what the source renders. The
// output always has the native shape and aspect ratio and never exceeds the native
// size; the requested size, corrected for its aspect ratio, only decides how far the
// native frame is scaled down.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "nuvcore/config/Error.h"
#include "source/FrameSize.h"
#include "source/VeyraSource.h"

namespace VeyraMedia {

namespace {

// floor(x + 0.5) as a signed 32-bit integer, saturated at the ends of that range so that
// a degenerate size can never overflow the conversion.
std::int32_t RoundToInt32(double x) {
  const double rounded = std::floor(x + 0.5);
  if (std::isnan(rounded)) return 0;
  if (rounded >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (rounded <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(rounded);
}

bool NearlyOne(double s) { return s == 1.0 || std::fabs(1.0 - s) < 1e-12 * 1.0; }

// The requested size W x H scaled against the native NW x NH: the native size times the
// smaller of the two factors, never above 1. Never larger than the native size.
FrameSize ScaledNativeSize(FrameSize requested, FrameSize native) {
  if (requested == native) return native;
  const double sx = static_cast<double>(requested.width) / native.width;
  const double sy = static_cast<double>(requested.height) / native.height;
  double s = std::min(sx, sy);
  if (!(s < 1.0)) s = 1.0;
  if (NearlyOne(s)) return native;
  return {RoundToInt32(native.width * s), RoundToInt32(native.height * s)};
}

// A native frame of a size no frame can have is taken as one of zero size: the output is
// then empty, and frame rendering refuses it.
FrameSize NativeSize(const nuvmediatypes::FrameRect& rect) {
  const FrameSize size = FrameSize::Of(rect);
  return size.IsFrameSize() ? size : FrameSize{};
}

bool IsInterlaced(nuvmediatypes::FieldType fieldType) {
  return fieldType == nuvmediatypes::kFieldType_UpperFirst || fieldType == nuvmediatypes::kFieldType_LowerFirst;
}

}  // namespace

Zyl::ResultCode VeyraSource::AdjustRenderParameters(nuvmediatypes::TickTime inTime,
                                                    Hulm::RenderParameters* ioParameters) {
  NUV_REQUIRE(ioParameters != nullptr, "VeyraMedia::VeyraSource::AdjustRenderParameters");
  Hulm::RenderParameters& record = *ioParameters;
  auto* video = static_cast<Hulm::IVideoSource*>(this);
  const nuvmediatypes::PixelAspectRatio nativeAspect = video->GetPixelAspectRatio();
  const nuvmediatypes::FieldType nativeFieldType = video->GetFieldType();
  const FrameSize native = NativeSize(video->GetFrameRect());

  if (record.pixelAspectRatio == nuvmediatypes::kPixelAspectRatio_Any) record.pixelAspectRatio = nativeAspect;

  nuvmediatypes::FieldType requestedFieldType = record.fieldType;
  if (nativeFieldType != nuvmediatypes::kFieldType_Any) record.fieldType = nativeFieldType;
  if (record.fieldType == nuvmediatypes::kFieldType_Any) record.fieldType = nuvmediatypes::kFieldType_Progressive;
  if (requestedFieldType == nuvmediatypes::kFieldType_Any) requestedFieldType = record.fieldType;

  // A size that is zero or negative (edges given the wrong way round) asks for the native
  // frame. A size beyond any frame is scaled like any other: the output never exceeds
  // the native frame.
  FrameSize wanted = FrameSize::Of(record);
  if (wanted.width <= 0 || wanted.height <= 0) {
    record.pixelAspectRatio = nativeAspect;
    wanted = native;
  }

  if (record.pixelAspectRatio != nativeAspect) {
    const double ratio = record.pixelAspectRatio.ToDouble() / nativeAspect.ToDouble();
    // A ratio of a degenerate aspect ratio (zero or unbounded) says nothing about the shape.
    if (std::isfinite(ratio) && ratio > 0.0) {
      if (ratio >= 1.0)
        wanted.width = RoundToInt32(wanted.width * ratio);
      else
        wanted.height = RoundToInt32(wanted.height / ratio);
    }
  }

  if (requestedFieldType != record.fieldType && record.fieldType != nuvmediatypes::kFieldType_Progressive &&
      static_cast<std::int32_t>(record.renderQuality) >= static_cast<std::int32_t>(nuvmediatypes::kRenderQuality_High)) {
    record.pixelAspectRatio = nativeAspect;
    wanted = native;
  }

  FrameSize output = ScaledNativeSize(wanted, native);
  // The output is at most the native size, itself at most the even limit, so an odd
  // height made even still fits a frame and 32 bits.
  static_assert(kMaxFrameDimension % 2 == 0);
  if (IsInterlaced(record.fieldType) && output.height % 2 == 1) output.height += 1;

  record.left = 0;
  record.top = 0;
  record.right = static_cast<std::int32_t>(output.width);
  record.bottom = static_cast<std::int32_t>(output.height);
  record.pixelAspectRatio = nativeAspect;

  record.pixelFormat =
      nuvmediatypes::SelectNearestPixelFormat({record.pixelFormat, nuvmediatypes::kPixelFormat_Invalid},
                                              mSequence.PixelFormatsAt(inTime), record.renderQuality, false);
  return Zyl::kResult_Success;
}

}  // namespace VeyraMedia
