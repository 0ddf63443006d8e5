#pragma once
// A new user's session with veyra-host: link project files written by hand into a folder
// of the test process's own, the tool run on them as a subprocess (under `timeout`, so a
// hang fails the test instead of stalling the suite), and the PNG and WAV files it writes
// read back with libpng and libsndfile.
#include <gtest/gtest.h>
#include <png.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace integrationtest {

namespace fs = std::filesystem;

// Seconds any single run may take; the exit status of `timeout` (124) tells a hang.
constexpr int kRunLimitSeconds = 30;
constexpr int kTimedOut = 124;

struct RunResult {
  int status = -1;  // exit status; -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// The folder of this test process (its pid in the name), which holds every file the
// tests and the tool write, so that processes running at once never share one.
inline fs::path ProcessFolder() {
  const fs::path path = fs::path(::testing::TempDir()) / ("veyra-integration-" + std::to_string(::getpid()));
  fs::create_directories(path);
  return path;
}

// Removes the process folder once nothing is left in it.
inline void RemoveProcessFolderIfEmpty() {
  std::error_code ignored;
  fs::remove(ProcessFolder(), ignored);
}

// veyra-host with a clean environment (none of the settings it reads), plus `env`
// ("NAME=value ..."), and `arguments` as the shell splits them; in `workDir` when given.
inline RunResult RunHost(const std::string& arguments, const std::string& env = "", const fs::path& workDir = {}) {
  const std::string errPath = (ProcessFolder() / "stderr").string();
  const std::string cd = workDir.empty() ? std::string() : "cd '" + workDir.string() + "' && ";
  const std::string command =
      cd + "env -u VEYRA_PLUGIN -u VEYRA_HOST_KIND -u VEYRA_DEBUG_DB -u VEYRA_LANGUAGE -u VEYRA_TRACE "
      "-u VEYRA_TRACE_STDERR -u VEYRA_LINK -u VEYRA_EXAMPLES " +
      env + " timeout " + std::to_string(kRunLimitSeconds) + " '" + VEYRA_HOST_BINARY + "' " + arguments +
      " 2>'" + errPath + "'";
  RunResult result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
  const int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream err(errPath);
  result.err.assign(std::istreambuf_iterator<char>(err), {});
  std::remove(errPath.c_str());
  RemoveProcessFolderIfEmpty();
  // In a sanitized build the tool's own faults show here, whatever its exit status.
  EXPECT_EQ(result.err.find("Sanitizer"), std::string::npos) << arguments << "\n" << result.err;
  EXPECT_EQ(result.err.find("runtime error:"), std::string::npos) << arguments << "\n" << result.err;
  EXPECT_NE(result.status, kTimedOut) << "veyra-host did not finish in " << kRunLimitSeconds << " s: " << arguments;
  return result;
}

// A folder of the running test in the process folder; emptied first and removed
// afterwards.
class ProjectFolder {
 public:
  ProjectFolder() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "-" + test->name();
    for (char& c : name)
      if (c == '/') c = '-';
    mPath = ProcessFolder() / name;
    fs::remove_all(mPath);
    fs::create_directories(mPath);
  }
  ~ProjectFolder() {
    std::error_code ignored;
    fs::remove_all(mPath, ignored);
    RemoveProcessFolderIfEmpty();
  }
  ProjectFolder(const ProjectFolder&) = delete;
  ProjectFolder& operator=(const ProjectFolder&) = delete;

  const fs::path& Path() const { return mPath; }
  fs::path operator/(const std::string& name) const { return mPath / name; }
  // The path of `name` in the folder, quoted for the shell.
  std::string Quoted(const std::string& name) const { return "'" + (mPath / name).string() + "'"; }
  // Writes `text` to the file `name` and answers its quoted path.
  std::string Write(const std::string& name, const std::string& text) const {
    std::ofstream(mPath / name, std::ios::binary) << text;
    return Quoted(name);
  }

 private:
  fs::path mPath;
};

// `info --json` output parsed; a failed run or bad JSON is a test failure and gives null.
inline nlohmann::json InfoJson(const std::string& arguments, const fs::path& workDir = {}) {
  const RunResult run = RunHost("info " + arguments + " --json", "", workDir);
  EXPECT_EQ(run.status, 0) << arguments << "\n" << run.err;
  const nlohmann::json parsed = nlohmann::json::parse(run.out, nullptr, false);
  EXPECT_FALSE(parsed.is_discarded()) << run.out;
  return parsed.is_discarded() ? nlohmann::json() : parsed;
}

struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
  // The frame index that pixel (0,0) codes: blue bits 0-7, green 8-15, red 16-23.
  std::int64_t CodedIndex() const {
    if (rgba.size() < 4) return -1;
    return std::int64_t(rgba[2]) | (std::int64_t(rgba[1]) << 8) | (std::int64_t(rgba[0]) << 16);
  }
  const std::uint8_t* Pixel(std::uint32_t x, std::uint32_t y) const { return &rgba[(std::size_t(y) * width + x) * 4]; }
};

inline Picture ReadPng(const fs::path& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  Picture picture;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    ADD_FAILURE() << path << ": " << image.message;
    return picture;
  }
  image.format = PNG_FORMAT_RGBA;
  picture.width = image.width;
  picture.height = image.height;
  picture.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr)) {
    ADD_FAILURE() << path << ": " << image.message;
    picture.rgba.clear();
  }
  png_image_free(&image);
  return picture;
}

struct Sound {
  int channels = 0;
  int rate = 0;
  int format = 0;  // libsndfile's major and minor format
  std::int64_t frames = 0;
  std::vector<int> speakers;   // the channel map (SF_CHANNEL_MAP_...); empty when the file has none
  std::vector<float> samples;  // interleaved
  float At(std::int64_t frame, int channel) const { return samples[std::size_t(frame) * channels + channel]; }
};

inline Sound ReadWav(const fs::path& path) {
  SF_INFO info{};
  Sound sound;
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) {
    ADD_FAILURE() << path << ": " << sf_strerror(nullptr);
    return sound;
  }
  sound.channels = info.channels;
  sound.rate = info.samplerate;
  sound.format = info.format;
  sound.frames = info.frames;
  std::vector<int> speakers(std::size_t(info.channels));
  if (sf_command(file, SFC_GET_CHANNEL_MAP_INFO, speakers.data(), int(speakers.size() * sizeof(int))) == SF_TRUE)
    sound.speakers = speakers;
  sound.samples.resize(std::size_t(info.frames) * info.channels);
  sound.frames = sf_readf_float(file, sound.samples.data(), info.frames);
  sf_close(file);
  return sound;
}

// The greatest difference between a channel and the server's tone: amplitude x
// sin(2 pi x tone x (first + k) / rate) at file frame k.
inline double ToneError(const Sound& sound, int channel, double tone, double amplitude, double rate,
                        std::int64_t first = 0) {
  double worst = 0;
  for (std::int64_t k = 0; k < sound.frames; ++k) {
    const double expected = amplitude * std::sin(2 * M_PI * tone * double(first + k) / rate);
    worst = std::max(worst, std::abs(double(sound.At(k, channel)) - expected));
  }
  return worst;
}

}  // namespace integrationtest
