// Stands in for the veyra producer's tests when the build has no producer: MLT's
// development package is not installed.
#include <gtest/gtest.h>

TEST(VeyraProducer, NeedsMlt) {
  GTEST_SKIP() << "the veyra producer was not built, so its tests do not run: MLT's development package is not "
                  "installed (scripts/bootstrap installs melt, libmlt-dev and libmlt++-dev)";
}
