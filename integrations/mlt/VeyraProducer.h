#pragma once
// The MLT producer "veyra": one item of a link project as an MLT producer. It opens the
// project at `resource` (veyra:PATH) and plays the item its `source` property names
// (identifier or name; the first item when absent), shared with every other producer of
// the same file and item in the process. Its properties are those MLT's own producers
// set (length and out in frames of the profile, width, height, aspect_ratio,
// progressive, meta.media.*); frames are mlt_image_rgba pictures rendered at the size
// asked for, sound is the clip's own rate and channels as mlt_audio_f32le, both placed
// by exact arithmetic on the profile's rate. A failure is logged as
// "error 0xCODE: sentence" and counted in `failures`; MLT shows its test card or plays
// silence for it.
// MLT's own umbrella header: it declares MLT's functions with C linkage.
#include <framework/mlt.h>

namespace veyramlt {

// The producer for `resource`, or null (the reason logged) when it cannot be opened.
// Any thread.
mlt_producer CreateVeyraProducer(mlt_profile profile, const char* resource);

}  // namespace veyramlt
