// melt with the veyra producer from the build tree, as a user runs it: an encode to
// FFV1/BGRA and float PCM, decoded again, holds every frame as the render server paints
// it and every sample of the tones (one render thread and four); a project saved with
// -consumer xml and loaded again plays the same item; the null consumer with render
// threads plays through; failures and a missing project show in melt's log; the
// loader.dict entries of docs/mlt.md open a project by its extension. melt runs are
// judged by their output and log, never by melt's exit status.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "HostRun.h"
#include "MltProjects.h"
#include "nuvmediatypes/VideoTypes.h"
#include "renderserver/FramePainter.h"
#include "renderserver/ToneGenerator.h"

namespace {

using namespace mlttest;

constexpr int kTimeLimitSeconds = 60;

// Removes the process's folder, with the projects, encodes and data folders the runs
// made in it, when the program ends.
class RemoveFolderAtEnd : public ::testing::Environment {
 public:
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(ProcessFolder(), ignored);
  }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new RemoveFolderAtEnd);

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// The environment melt runs in: the build's module and data folders (or `data`), the
// test's link transport, and under AddressSanitizer its runtime, which the instrumented
// module needs in an uninstrumented program.
std::string MeltEnvironment(const std::string& data = VEYRA_MLT_DATA_DIR) {
  std::string env =
      "env -u VEYRA_PLUGIN -u VEYRA_HOST_KIND -u VEYRA_TRACE MLT_REPOSITORY=" + Quoted(VEYRA_MLT_MODULE_DIR) +
      " MLT_DATA=" + Quoted(data) + " " + hostrun::TestTransportSetting();
#ifdef VEYRA_ASAN_RUNTIME
  env += "LD_PRELOAD=" + Quoted(VEYRA_ASAN_RUNTIME) + " ASAN_OPTIONS=detect_leaks=0 ";
#endif
  return env;
}

// melt ARGUMENTS in the test's folder, with `env` ("NAME=value ...") added.
hostrun::RunResult RunMelt(const std::string& arguments, const std::string& env = "",
                           const std::string& data = VEYRA_MLT_DATA_DIR) {
  const hostrun::RunResult result =
      hostrun::RunShell("cd " + Quoted(ProcessFolder().string()) + " && " + MeltEnvironment(data) + env + " timeout " +
                        std::to_string(kTimeLimitSeconds) + " melt " + arguments);
  EXPECT_NE(result.status, hostrun::kTimedOut) << "melt did not finish in " << kTimeLimitSeconds << " s: " << arguments;
  EXPECT_EQ(result.err.find("Sanitizer"), std::string::npos) << result.err;
  return result;
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The file's video as BGRA frames and its sound as interleaved floats, decoded by ffmpeg.
struct Decoded {
  std::vector<std::uint8_t> video;
  std::vector<float> sound;
};

Decoded Decode(const std::filesystem::path& file) {
  const std::filesystem::path video = file.string() + ".bgra", sound = file.string() + ".f32";
  hostrun::RunShell("ffmpeg -v error -y -i " + Quoted(file.string()) + " -map 0:v -f rawvideo -pix_fmt bgra " +
                    Quoted(video.string()) + " -map 0:a -f f32le -c:a pcm_f32le " + Quoted(sound.string()));
  Decoded decoded;
  decoded.video = ReadBytes(video);
  const std::vector<std::uint8_t> bytes = ReadBytes(sound);
  decoded.sound.resize(bytes.size() / sizeof(float));
  if (!decoded.sound.empty()) std::memcpy(decoded.sound.data(), bytes.data(), decoded.sound.size() * sizeof(float));
  return decoded;
}

// Every frame as the painter paints frame i of a source without clips or guides, and
// exactly `frames` of them.
void ExpectPaintedFrames(const std::vector<std::uint8_t>& video, int width, int height, int frames) {
  const std::size_t frameBytes = std::size_t(width) * height * 4;
  ASSERT_EQ(video.size(), frameBytes * std::size_t(frames)) << "frames decoded: " << video.size() / frameBytes;
  std::vector<std::uint8_t> painted(frameBytes);
  for (int i = 0; i < frames; ++i) {
    ASSERT_TRUE(veyra::renderserver::PaintFrame(i, width, height, nuvmediatypes::kPixelFormat_BGRA_8u, painted.data(),
                                                std::size_t(width) * 4));
    ASSERT_EQ(std::memcmp(video.data() + frameBytes * std::size_t(i), painted.data(), frameBytes), 0)
        << "frame " << i << " differs from the render server's";
  }
}

// The stereo tones of the test projects for `clipSamples` samples, silence after.
void ExpectTones(const std::vector<float>& sound, std::int64_t samples, std::int64_t clipSamples) {
  ASSERT_EQ(std::int64_t(sound.size()), samples * 2);
  for (std::int64_t i = 0; i < samples; ++i)
    for (int c = 0; c < 2; ++c) {
      const float expected =
          i < clipSamples ? veyra::renderserver::ToneSample(c == 0 ? 440 : 660, 0.25, i, 48000) : 0.0f;
      ASSERT_NEAR(sound[std::size_t(i) * 2 + std::size_t(c)], expected, 1e-6) << "sample " << i << " channel " << c;
    }
}

void ExpectNoErrorLine(const hostrun::RunResult& run) {
  EXPECT_EQ(run.err.find("error 0x"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("Failed to load"), std::string::npos) << run.err;
}

class Melt : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef VEYRA_TSAN_BUILD
    GTEST_SKIP() << "melt cannot load a module built for ThreadSanitizer (its runtime must come first in a "
                    "program built with it); the producer's threads are checked through MLT's API instead";
#endif
  }
};

constexpr const char* kEncode =
    " -consumer avformat:out.mkv vcodec=ffv1 pix_fmt=bgra acodec=pcm_f32le mlt_audio_format=f32le "
    "terminate_on_pause=1";

TEST_F(Melt, AnEncodeHoldsEveryFrameAndSampleUnaltered) {
  // 24000/1001 for 1 s: 24 frames, the last lasting past the sound's 48,000 samples;
  // MLT gives each frame 2002 samples.
  WriteFile("clip.splx", Project(Spec("\"24000/1001\"", "1")));
  for (const char* threads : {"", " real_time=-4"}) {
    SCOPED_TRACE(*threads ? "four render threads" : "one render thread");
    std::filesystem::remove(ProcessFolder() / "out.mkv");
    const hostrun::RunResult run = RunMelt(std::string("veyra:clip.splx") + kEncode + threads);
    ExpectNoErrorLine(run);
    const Decoded decoded = Decode(ProcessFolder() / "out.mkv");
    ExpectPaintedFrames(decoded.video, 64, 36, 24);
    ExpectTones(decoded.sound, 24 * 2002, 48000);
  }
}

TEST_F(Melt, AProjectSavedAsXmlPlaysTheSameItemWhenLoadedAgain) {
  WriteFile("two.splx", Project(Spec("25", "1"), Spec("25", "0.6", 32, 18)));
  const hostrun::RunResult save = RunMelt("veyra:two.splx source=Second -consumer xml:saved.mlt");
  ExpectNoErrorLine(save);
  std::ifstream in(ProcessFolder() / "saved.mlt");
  const std::string xml{std::istreambuf_iterator<char>(in), {}};
  EXPECT_NE(xml.find("<property name=\"mlt_service\">veyra</property>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<property name=\"source\">Second</property>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("two.splx</property>"), std::string::npos) << xml;

  const hostrun::RunResult play = RunMelt(std::string("saved.mlt") + kEncode);
  ExpectNoErrorLine(play);
  const Decoded decoded = Decode(ProcessFolder() / "out.mkv");
  ExpectPaintedFrames(decoded.video, 32, 18, 15);
  ExpectTones(decoded.sound, 15 * 1920, 28800);
}

TEST_F(Melt, TheNullConsumerPlaysThroughWithRenderThreads) {
  WriteFile("clip.splx", Project(Spec("25", "2")));
  // The plug-in's trace tells each frame it received.
  const hostrun::RunResult run =
      RunMelt("veyra:clip.splx -consumer null terminate_on_pause=1 real_time=-4", "VEYRA_TRACE=VeyraMedia:10");
  ExpectNoErrorLine(run);
  for (std::int64_t frame = 0; frame < 50; ++frame)
    EXPECT_NE(run.err.find("Frame received at time " + std::to_string(frame * 28224000) + "t"), std::string::npos)
        << "frame " << frame << "\n"
        << run.err;
}

TEST_F(Melt, FramesTheServerCannotRenderAreInTheLog) {
  WriteFile("faulty.splx", Project(Spec("25", "0.2"), std::nullopt, R"({"RenderVideo": {"status": -1}})"));
  const hostrun::RunResult run = RunMelt("veyra:faulty.splx -consumer null terminate_on_pause=1 real_time=-4");
  for (int frame = 0; frame < 5; ++frame)
    EXPECT_NE(run.err.find("Frame " + std::to_string(frame) + " of \"Clip\" could not be rendered."), std::string::npos)
        << run.err;
  EXPECT_NE(run.err.find("[producer veyra]"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("error 0x"), std::string::npos) << run.err;
}

TEST_F(Melt, AMissingProjectIsInTheLog) {
  const hostrun::RunResult run = RunMelt("veyra:missing.splx -consumer null terminate_on_pause=1");
  EXPECT_NE(run.err.find("error 0xa00f0003: There is no project file at \"missing.splx\"."), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("Failed to load \"veyra:missing.splx\""), std::string::npos) << run.err;
}

TEST_F(Melt, QueryDescribesTheProducer) {
  const hostrun::RunResult run = RunMelt("-query producer=veyra");
  EXPECT_NE(run.out.find("identifier: veyra"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("identifier: source"), std::string::npos) << run.out;
}

TEST_F(Melt, TheLoaderDictionaryEntriesOpenProjectsByTheirExtension) {
  // A data folder as docs/mlt.md makes one: MLT's own, with the producer's entries put
  // first into core/loader.dict.
  const std::filesystem::path data = ProcessFolder() / "data";
  std::filesystem::create_directories(data / "core");
  for (const auto& entry : std::filesystem::directory_iterator(VEYRA_MLT_DATA_DIR))
    if (entry.path().filename() != "core")
      std::filesystem::create_symlink(entry.path(), data / entry.path().filename());
  const std::filesystem::path core = std::filesystem::path(VEYRA_MLT_DATA_DIR) / "core";
  for (const auto& entry : std::filesystem::directory_iterator(core))
    if (entry.path().filename() != "loader.dict")
      std::filesystem::create_symlink(entry.path(), data / "core" / entry.path().filename());
  {
    std::ofstream dict(data / "core" / "loader.dict");
    dict << "*.vtp=veyra\n*.vtpx=veyra\n*.splx=veyra\n*.rzd=veyra\n*.qmcat=veyra\n";
    std::ifstream system(core / "loader.dict");
    dict << system.rdbuf();
  }
  for (const char* name : {"clip.vtp", "clip.vtpx", "clip.splx", "clip.rzd", "clip.qmcat"}) {
    SCOPED_TRACE(name);
    const std::string application = std::string(name).ends_with(".vtp") || std::string(name).ends_with(".vtpx")
                                        ? "Vitrel"
                                    : std::string(name).ends_with(".rzd")   ? "Rastel"
                                    : std::string(name).ends_with(".qmcat") ? "Glimra"
                                                                            : "Splica";
    std::string project = Project(Spec("25", "0.2"));
    project.replace(project.find("Splica"), 6, application);
    WriteFile(name, project);
    const std::filesystem::path saved = ProcessFolder() / (std::string(name) + ".mlt");
    const hostrun::RunResult run =
        RunMelt(std::string(name) + " -consumer xml:" + Quoted(saved.string()), "", data.string());
    ExpectNoErrorLine(run);
    std::ifstream in(saved);
    const std::string xml{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(xml.find("<property name=\"mlt_service\">veyra</property>"), std::string::npos) << xml << run.err;
  }
}

TEST_F(Melt, TheInstalledModuleIsWhereTheSystemsMltLooks) {
  // cmake --install --component mlt into a staging folder: the system's module and data
  // folders below it.
  const std::filesystem::path stage = ProcessFolder() / "stage";
  const hostrun::RunResult install = hostrun::RunShell("DESTDIR=" + Quoted(stage.string()) + " " + Quoted(VEYRA_CMAKE) +
                                                       " --install " + Quoted(VEYRA_BUILD_DIR) + " --component mlt");
  ASSERT_EQ(install.status, 0) << install.out << install.err;
  const std::filesystem::path modules = stage.string() + VEYRA_MLT_INSTALL_MODULE_DIR;
  const std::filesystem::path yml = stage.string() + VEYRA_MLT_INSTALL_DATA_DIR + "/veyra/producer_veyra.yml";
  ASSERT_TRUE(std::filesystem::exists(modules / "libmltveyra.so")) << modules;
  ASSERT_TRUE(std::filesystem::exists(yml)) << yml;
  // Nothing else: the plain install's files stay below the prefix.
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(stage)) files += entry.is_regular_file();
  EXPECT_EQ(files, 2u);

  // MLT loads the installed module, and describes it from the installed yml; the
  // libraries come from the build, as the installed ones would through the run path.
  const std::filesystem::path data = ProcessFolder() / "installed-data";
  std::filesystem::create_directories(data);
  for (const auto& entry : std::filesystem::directory_iterator(VEYRA_MLT_DATA_DIR))
    if (entry.path().filename() != "veyra")
      std::filesystem::create_symlink(entry.path(), data / entry.path().filename());
  std::filesystem::create_symlink(yml.parent_path(), data / "veyra");
  const hostrun::RunResult query = hostrun::RunShell(
      MeltEnvironment(data.string()) + "MLT_REPOSITORY=" + Quoted(modules.string()) +
      " LD_LIBRARY_PATH=" + Quoted(VEYRA_BUILD_DIR "/lib") + " timeout 60 melt -query producer=veyra");
  EXPECT_NE(query.out.find("identifier: veyra"), std::string::npos) << query.out << query.err;
  std::filesystem::remove_all(stage);
}

}  // namespace
