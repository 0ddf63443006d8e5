#pragma once
// The debug category of veyrasrc ("veyrasrc"), shared by the element's files.
#include <gst/gst.h>

GST_DEBUG_CATEGORY_EXTERN(veyra_src_debug);
