// Stands in for the veyrasrc tests when the build has no veyrasrc: no GStreamer
// development packages, or a ThreadSanitizer build.
#include <gtest/gtest.h>

TEST(GstVeyraSrc, NeedsGStreamer) {
  GTEST_SKIP() << "veyrasrc was not built, so its tests do not run: either GStreamer's development packages are "
                  "not installed (scripts/bootstrap installs libgstreamer1.0-dev, libgstreamer-plugins-base1.0-dev "
                  "and the GStreamer tools and plug-ins) or this is a ThreadSanitizer build, whose reports "
                  "GStreamer's uninstrumented threads would drown";
}
