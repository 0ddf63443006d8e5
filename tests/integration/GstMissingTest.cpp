// Stands in for the veyrasrc tests when the build found no GStreamer development packages.
#include <gtest/gtest.h>

TEST(GstVeyraSrc, NeedsGStreamer) {
  GTEST_SKIP() << "GStreamer development packages are not installed, so veyrasrc was not built and its tests do "
                  "not run (scripts/bootstrap installs libgstreamer1.0-dev, libgstreamer-plugins-base1.0-dev and "
                  "the GStreamer tools and plug-ins)";
}
