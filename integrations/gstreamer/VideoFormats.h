#pragma once
// How veyrasrc offers a clip's frames to GStreamer: the GStreamer formats of the clip's
// own pixel formats, in the clip's order of preference (8-bit BGRA and ARGB as they
// are; float BGRA, which GStreamer has no format for, as 8-bit BGRA converted here),
// and the video info and caps of the clip's frames in one of them: size, pixel aspect
// ratio, exact frame rate and, for an interlaced clip, interlace mode and field order.
// Pure functions; any thread.
#include <gst/video/video.h>

#include <vector>

#include "ClipReader.h"
#include "FramePixels.h"
#include "nuvmediatypes/VideoTypes.h"

namespace veyragst {

struct OfferedFormat {
  GstVideoFormat format = GST_VIDEO_FORMAT_UNKNOWN;  // BGRA or ARGB
  nuvmediatypes::PixelFormat ask;                   // the clip's format that frames are asked in
  bool converted = false;                           // frames come in another format and are converted
};

// One entry per GStreamer format, in the clip's order; a GStreamer format that a clip's
// format has as it is comes from that format, not from one that needs converting. A
// clip with no format GStreamer can be given is offered as BGRA (its frames then fail
// with their format named).
std::vector<OfferedFormat> OfferedFormats(const nuvmediatypes::PixelFormatVector& native);

// The byte order FramePixels writes for a GStreamer format of OfferedFormats.
veyrahost::EightBitOrder OrderOf(GstVideoFormat format);
// Whether a host frame of `pixelFormat` holds `format`'s bytes as they are.
bool HoldsAsItIs(nuvmediatypes::PixelFormat pixelFormat, GstVideoFormat format);

// The video info of the clip's frames in `format`.
GstVideoInfo VideoInfoOf(const veyrahost::PictureFormat& picture, GstVideoFormat format);
// Caps of the clip's frames in each offered format, in order (one structure each).
GstCaps* OfferedCaps(const veyrahost::PictureFormat& picture, const std::vector<OfferedFormat>& offered);
// "BGRA" or "BGRA or ARGB": the offered formats' names for a message.
std::string FormatNames(const std::vector<OfferedFormat>& offered);

}  // namespace veyragst
