/*
 * Matches a clip's pixel formats with GStreamer's BGRA and ARGB, and describes its frames as video
 * info and caps. One mapping, GStreamerFormatOf, decides both what is offered and whether a frame
 * can be used without conversion, so the two answers agree. OfferedCaps builds each structure
 * through VideoInfoOf, so the caps and the info of a format carry the same size, rate and field
 * order.
 */
#include "VideoFormats.h"

#include <algorithm>
#include <string>

namespace veyragst {
namespace {

using nuvmediatypes::PixelFormat;
using veyrahost::FramePixels;

// The GStreamer format a clip's format is played in, and whether it needs converting.
bool GStreamerFormatOf(PixelFormat pixelFormat, OfferedFormat& offered) {
  // These are set even when the answer is false, so callers may use `offered` only after true.
  offered.ask = pixelFormat;
  offered.converted = false;
  if (FramePixels::SameCode(pixelFormat, nuvmediatypes::kPixelFormat_BGRA_8u)) {
    offered.format = GST_VIDEO_FORMAT_BGRA;
  } else if (FramePixels::SameCode(pixelFormat, nuvmediatypes::kPixelFormat_ARGB_8u)) {
    offered.format = GST_VIDEO_FORMAT_ARGB;
  } else if (FramePixels::SameCode(pixelFormat, nuvmediatypes::kPixelFormat_BGRA_32f)) {
    // Frames are still asked for in the clip's float format; only what GStreamer sees is 8-bit.
    offered.format = GST_VIDEO_FORMAT_BGRA;
    offered.converted = true;
  } else {
    return false;
  }
  return true;
}

}  // namespace

std::vector<OfferedFormat> OfferedFormats(const nuvmediatypes::PixelFormatVector& native) {
  std::vector<OfferedFormat> offered;
  for (const PixelFormat pixelFormat : native) {
    OfferedFormat candidate;
    if (!GStreamerFormatOf(pixelFormat, candidate)) continue;
    // A direct format replaces a converted one in place, keeping its rank. Float BGRA, 8-bit ARGB,
    // 8-bit BGRA gives BGRA asked for as 8-bit, then ARGB.
    const auto same = std::find_if(offered.begin(), offered.end(),
                                   [&](const OfferedFormat& o) { return o.format == candidate.format; });
    if (same == offered.end())
      offered.push_back(candidate);
    else if (same->converted && !candidate.converted)
      *same = candidate;
  }
  // The list is never empty, so OfferedCaps has at least one structure and FormatNames at least
  // one name.
  if (offered.empty()) offered.push_back({GST_VIDEO_FORMAT_BGRA, nuvmediatypes::kPixelFormat_BGRA_8u, false});
  return offered;
}

veyrahost::EightBitOrder OrderOf(GstVideoFormat format) {
  // Anything but ARGB counts as BGRA, which holds because OfferedFormats yields only these two.
  return format == GST_VIDEO_FORMAT_ARGB ? veyrahost::EightBitOrder::kARGB : veyrahost::EightBitOrder::kBGRA;
}

bool HoldsAsItIs(PixelFormat pixelFormat, GstVideoFormat format) {
  OfferedFormat as;
  // Float BGRA also maps to GStreamer's BGRA, so the format alone is not enough: `converted` rules
  // it out.
  return GStreamerFormatOf(pixelFormat, as) && !as.converted && as.format == format;
}

GstVideoInfo VideoInfoOf(const veyrahost::PictureFormat& picture, GstVideoFormat format) {
  const bool interlaced = picture.fieldType == nuvmediatypes::kFieldType_UpperFirst ||
                          picture.fieldType == nuvmediatypes::kFieldType_LowerFirst;
  GstVideoInfo info;
  gst_video_info_init(&info);
  // This call resets the rest of `info`, so field order, frame rate and aspect ratio have to be
  // set after it.
  gst_video_info_set_interlaced_format(
      &info, format, interlaced ? GST_VIDEO_INTERLACE_MODE_INTERLEAVED : GST_VIDEO_INTERLACE_MODE_PROGRESSIVE,
      static_cast<guint>(picture.width), static_cast<guint>(picture.height));
  if (interlaced)
    GST_VIDEO_INFO_FIELD_ORDER(&info) = picture.fieldType == nuvmediatypes::kFieldType_UpperFirst
                                            ? GST_VIDEO_FIELD_ORDER_TOP_FIELD_FIRST
                                            : GST_VIDEO_FIELD_ORDER_BOTTOM_FIELD_FIRST;
  // The rate stays a fraction, so 30000/1001 is not rounded; both terms must fit a gint.
  const nuvmediatypes::RatioTime perSecond = picture.rate.PerSecond();
  GST_VIDEO_INFO_FPS_N(&info) = static_cast<gint>(perSecond.numerator());
  GST_VIDEO_INFO_FPS_D(&info) = static_cast<gint>(perSecond.denominator());
  GST_VIDEO_INFO_PAR_N(&info) = picture.aspectNumerator;
  GST_VIDEO_INFO_PAR_D(&info) = picture.aspectDenominator;
  return info;
}

GstCaps* OfferedCaps(const veyrahost::PictureFormat& picture, const std::vector<OfferedFormat>& offered) {
  // The caller owns the caps returned. gst_caps_append takes over the caps made for each format,
  // so they are not released here.
  GstCaps* caps = gst_caps_new_empty();
  for (const OfferedFormat& o : offered) {
    GstVideoInfo info = VideoInfoOf(picture, o.format);
    gst_caps_append(caps, gst_video_info_to_caps(&info));
  }
  return caps;
}

std::string FormatNames(const std::vector<OfferedFormat>& offered) {
  std::string names;
  for (std::size_t i = 0; i < offered.size(); ++i) {
    // The last name is joined with "or" and those before it with commas; a single name gets
    // neither.
    if (i > 0) names += i + 1 == offered.size() ? " or " : ", ";
    names += gst_video_format_to_string(offered[i].format);
  }
  return names;
}

}  // namespace veyragst
