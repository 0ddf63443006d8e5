#pragma once
// A new user's session with veyra-host: link project files written by hand into a folder
// of the test process's own, the tool run on them as a subprocess (under `timeout`, so a
// hang fails the test instead of stalling the suite), and the PNG and WAV files it writes
// read back with libpng and libsndfile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "HostRun.h"
#include "OutputFiles.h"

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

using outputfiles::Picture;
using outputfiles::ReadPng;
using outputfiles::ReadWav;
using outputfiles::Sound;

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
