#pragma once
// veyrasrc: a GStreamer source element that plays a linked clip through the plug-in,
// as a host does. It has a "video" pad (raw BGRA or ARGB at the clip's size and exact
// frame rate, one buffer per frame, timestamped from the frame index) and, when the
// clip has sound that the host kind uses, an "audio" pad (32-bit float interleaved at
// the clip's rate, with its channel positions, timestamped from the sample index). Both
// are sometimes pads, added when the element goes to PAUSED. It answers duration,
// position and seeking queries, seeks accurately in time and in frames or samples, sends
// EOS at the clip's end, keeps the frames ahead in flight through the asynchronous frame
// path, and turns every failure into an element error naming the result code.
// GObject type; the usual GStreamer threading rules apply.
#include <gst/gst.h>

G_BEGIN_DECLS

#define VEYRA_TYPE_SRC (veyra_src_get_type())
G_DECLARE_FINAL_TYPE(VeyraSrc, veyra_src, VEYRA, SRC, GstElement)

// Registers veyrasrc with the plug-in.
gboolean veyra_src_register(GstPlugin* plugin);

G_END_DECLS
