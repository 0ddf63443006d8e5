#pragma once
// veyrasrc: a GStreamer source element that plays a linked clip through the plug-in,
// as a host does. It has a "video" pad (raw video in the GStreamer formats of the clip's
// own pixel formats, at the clip's size, exact frame rate and field order, one buffer
// per frame, timestamped from the frame index, wrapping the frame's shared memory) and,
// when the clip has sound that the host kind uses, an "audio" pad (32-bit float
// interleaved at the clip's rate, with its channel positions, timestamped from the
// sample index). Both are sometimes pads, added when the element goes to PAUSED. It
// answers duration, position and seeking queries, seeks accurately in time and in
// frames or samples, ends a pad when downstream ends it or at the clip's end, renders
// the frames ahead on threads of its own, opens veyra:// URIs, and turns every failure
// into an element error naming the result code.
// GObject type; the usual GStreamer threading rules apply.
#include <gst/gst.h>

G_BEGIN_DECLS

#define VEYRA_TYPE_SRC (veyra_src_get_type())
G_DECLARE_FINAL_TYPE(VeyraSrc, veyra_src, VEYRA, SRC, GstElement)

// Registers veyrasrc with the plug-in.
gboolean veyra_src_register(GstPlugin* plugin);

G_END_DECLS
