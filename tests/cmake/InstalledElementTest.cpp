// The GStreamer element installed by `cmake --install` into a fresh prefix, as a
// GStreamer user finds it: GST_PLUGIN_PATH=PREFIX/lib/gstreamer-1.0 and no
// LD_LIBRARY_PATH or VEYRA_PLUGIN. gst-inspect-1.0 lists it from there, and it plays a
// clip by its location and by URI through the installed plug-in and render server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "HostRun.h"

namespace {

namespace fs = std::filesystem;

std::string Quote(const fs::path& path) { return "'" + path.string() + "'"; }

// The path with its spaces percent-encoded, as a URI writes them.
std::string PercentEncoded(const std::string& path) {
  std::string encoded;
  for (const char c : path) encoded += c == ' ' ? std::string("%20") : std::string(1, c);
  return encoded;
}

class InstalledElement : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    sRoot = hostrun::ProcessFolder() / "install-gstreamer";
    fs::remove_all(sRoot);
    fs::create_directories(sRoot);
    sInstall = new hostrun::RunResult(
        hostrun::RunShell(std::string("'") + VEYRA_CMAKE + "' --install '" + VEYRA_BUILD_DIR + "' --prefix " +
                          Quote(Prefix())));
  }
  static void TearDownTestSuite() {
    delete sInstall;
    sInstall = nullptr;
    std::error_code ignored;
    fs::remove_all(sRoot, ignored);
    hostrun::RemoveProcessFolderIfEmpty();
  }
  void SetUp() override {
    ASSERT_EQ(sInstall->status, 0) << sInstall->out << sInstall->err;
    if (std::system("command -v gst-launch-1.0 > /dev/null && command -v gst-inspect-1.0 > /dev/null") != 0)
      GTEST_SKIP() << "the GStreamer tools are not installed (gstreamer1.0-tools)";
  }

  static fs::path Prefix() { return sRoot / "prefix with space"; }
  // A GStreamer tool with the installed element only and none of our settings; a
  // registry of its own, so that no user's registry is touched.
  static hostrun::RunResult RunTool(const std::string& command) {
    std::string preload;
#ifdef VEYRA_ASAN_RUNTIME
    preload = std::string("LD_PRELOAD='") + VEYRA_ASAN_RUNTIME + " libstdc++.so.6' ASAN_OPTIONS=detect_leaks=0 ";
#endif
    return hostrun::RunShell("env -u LD_LIBRARY_PATH -u VEYRA_PLUGIN -u VEYRA_LINK -u VEYRA_RENDER_SERVER "
                             "-u GST_PLUGIN_PATH_1_0 -u GST_PLUGIN_SYSTEM_PATH_1_0 " +
                             preload + "GST_PLUGIN_PATH=" + Quote(Prefix() / "lib" / "gstreamer-1.0") +
                             " GST_REGISTRY=" + Quote(sRoot / "registry.bin") + " timeout 60 " + command);
  }
  static fs::path WriteProject() {
    const fs::path project = sRoot / "clip.splx";
    std::ofstream(project) << R"({"application": "Splica", "sources": [{"id": "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10",
      "name": "Clip", "duration": 1, "frameRate": 25, "frame": {"width": 64, "height": 36},
      "audio": {"sampleRate": 48000, "channels": [100, 101]}}]})";
    return project;
  }

 private:
  static inline fs::path sRoot;
  static inline hostrun::RunResult* sInstall = nullptr;
};

TEST_F(InstalledElement, GstInspectFindsItUnderThePrefix) {
  const hostrun::RunResult run = RunTool("gst-inspect-1.0 veyrasrc");
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find((Prefix() / "lib" / "gstreamer-1.0" / "libgstveyra.so").string()), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("GstURIHandler"), std::string::npos) << run.out;
}

TEST_F(InstalledElement, ItPlaysAClipByLocationAndByUri) {
  const fs::path project = WriteProject();
  const struct {
    const char* name;
    std::string pipeline;
  } cases[] = {
      {"by location", "veyrasrc location=" + Quote(project) + " name=s s.video ! fakesink s.audio ! fakesink"},
      {"by URI", "playbin uri='veyra://" + PercentEncoded(project.string()) + "' video-sink=fakesink audio-sink=fakesink"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const hostrun::RunResult run = RunTool("gst-launch-1.0 -q " + c.pipeline);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
  }
}

}  // namespace
