// The GStreamer plug-in "veyra": it registers the veyrasrc element.
#include <gst/gst.h>

#include "VeyraSrc.h"

namespace {

gboolean PluginInit(GstPlugin* plugin) { return veyra_src_register(plugin); }

}  // namespace

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, veyra,
                  "Linked clips of other applications' projects, rendered by their render servers", PluginInit,
                  VEYRA_VERSION, "Proprietary", "VeyraMedia", "VeyraMedia")
