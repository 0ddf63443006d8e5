#pragma once
// A new user's session with veyra-host: link project files written by hand into a folder
// of the test process's own, the tool run on them as a subprocess (under `timeout`, so a
// hang fails the test instead of stalling the suite), and the PNG and WAV files it writes
// read back with libpng and libsndfile.
#include <gtest/gtest.h>
#include <png.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "HostRun.h"

namespace integrationtest {

namespace fs = std::filesystem;

// Seconds any single run may take; a run that takes longer fails the test as a hang.
constexpr int kRunLimitSeconds = 30;

using hostrun::RunResult;
// A folder of the running test in the process folder; emptied first and removed afterwards.
using ProjectFolder = hostrun::TestFolder;

// veyra-host with a clean environment (none of the settings it reads), plus `env`
// ("NAME=value ..."), and `arguments` as the shell splits them; in `workDir` when given.
// A hang or a sanitizer's report fails the test.
inline RunResult RunHost(const std::string& arguments, const std::string& env = "", const fs::path& workDir = {}) {
  hostrun::HostRunOptions options;
  options.env = env;
  options.workDir = workDir;
  options.timeLimitSeconds = kRunLimitSeconds;
  options.failOnSanitizerReport = true;
  return hostrun::RunHost(arguments, options);
}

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
