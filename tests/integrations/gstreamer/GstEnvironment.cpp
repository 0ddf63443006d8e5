// GStreamer for the veyrasrc tests: a registry of their own that holds only veyrasrc
// and the installed plug-ins they use (a folder of links to them), so that no other
// plug-in is loaded into the test process, which scans in-process. The GStreamer tools
// the tests run inherit it.
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The installed plug-ins the tests and the documented pipelines use.
const char* const kSystemPlugins[] = {
    "libgstcoreelements.so", "libgstapp.so",        "libgstvideoconvertscale.so", "libgstaudioconvert.so",
    "libgstpng.so",          "libgstmultifile.so",  "libgstjpeg.so",              "libgstmatroska.so",
    "libgstwavenc.so",       "libgstplayback.so",   "libgstaudioresample.so",     "libgstvolume.so",
    "libgsttypefindfunctions.so"};

class GStreamer : public ::testing::Environment {
 public:
  void SetUp() override {
    mFolder = std::filesystem::path(::testing::TempDir()) / ("veyra-gst-" + std::to_string(::getpid()));
    std::filesystem::create_directories(mFolder / "plugins");
    const std::filesystem::path installed = VEYRA_GST_SYSTEM_PLUGIN_DIR;
    for (const char* plugin : kSystemPlugins) {
      std::error_code ignored;
      std::filesystem::create_symlink(installed / plugin, mFolder / "plugins" / plugin, ignored);
    }
    ::setenv("GST_REGISTRY", (mFolder / "registry.bin").c_str(), 1);
    ::setenv("GST_REGISTRY_FORK", "no", 1);
    ::setenv("GST_PLUGIN_SYSTEM_PATH_1_0", (mFolder / "plugins").c_str(), 1);
    ::setenv("GST_PLUGIN_PATH_1_0", VEYRA_GST_PLUGIN_DIR, 1);
    gst_init(nullptr, nullptr);
  }
  void TearDown() override {
    gst_deinit();
    std::error_code ignored;
    std::filesystem::remove_all(mFolder, ignored);
  }

 private:
  std::filesystem::path mFolder;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new GStreamer);

}  // namespace
