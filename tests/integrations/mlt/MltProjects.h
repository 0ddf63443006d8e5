#pragma once
// Link project files for the MLT tests, written into a folder of the test process's own
// (made for it, so that no two processes share one): Splica projects
// of one or two sources with stereo tones, and faults when asked.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace mlttest {

inline constexpr const char* kID = "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10";
inline constexpr const char* kSecondID = "9a2b3c4d-5e6f-4a1b-8c2d-3e4f5a6b7c8d";

// The test process's own folder, made at its first use by mkdtemp, so that it is never
// one that an earlier process of the same pid left (pids are reused, and a folder left
// with its links and encodes made that process's tests fail or read its files). Each
// test program removes it when it ends.
inline std::filesystem::path ProcessFolder() {
  static const std::filesystem::path folder = [] {
    std::string pattern =
        (std::filesystem::path(::testing::TempDir()) / ("veyra-mlt-" + std::to_string(::getpid()) + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
      throw std::filesystem::filesystem_error("mkdtemp", pattern, std::error_code(errno, std::generic_category()));
    return std::filesystem::path(pattern);
  }();
  return folder;
}

// A file of the test's folder with `text` in it; written again by a later call.
inline std::string WriteFile(const std::string& name, const std::string& text) {
  const std::filesystem::path path = ProcessFolder() / name;
  const std::filesystem::path written = path.string() + ".new";
  {
    std::ofstream out(written, std::ios::binary);
    out << text;
  }
  std::filesystem::rename(written, path);  // as editors save: the new file replaces the old
  return path.string();
}

inline constexpr const char* kStereoTones =
    R"({"sampleRate": 48000, "channels": [100, 101], "tones": [440, 660], "amplitude": 0.25})";

struct SourceSpec {
  std::string frameRate;
  std::string duration;
  int width;
  int height;
  std::string extra;  // more members of the source, each followed by ", "
  std::string audio;
};

// A source of `duration` seconds at `frameRate` (JSON values), 64 x 36 unless given,
// with stereo tones of 440 and 660 Hz at 48 kHz unless given.
inline SourceSpec Spec(std::string frameRate = "25", std::string duration = "1", int width = 64, int height = 36,
                       std::string extra = "", std::string audio = kStereoTones) {
  return {std::move(frameRate), std::move(duration), width, height, std::move(extra), std::move(audio)};
}

// A Splica project of one source ("Clip") and optionally a second ("Second").
inline std::string Project(const SourceSpec& first, const std::optional<SourceSpec>& second = {},
                           const std::string& faults = "{}") {
  const auto source = [](const char* id, const char* name, const SourceSpec& spec) {
    return std::string("{\"id\": \"") + id + "\", \"name\": \"" + name + "\", " + spec.extra +
           "\"duration\": " + spec.duration + ", \"frameRate\": " + spec.frameRate +
           ", \"frame\": {\"x\": 0, \"y\": 0, \"width\": " + std::to_string(spec.width) +
           ", \"height\": " + std::to_string(spec.height) + "}, \"audio\": " + spec.audio + "}";
  };
  std::string sources = source(kID, "Clip", first);
  if (second) sources += ", " + source(kSecondID, "Second", *second);
  return "{\"application\": \"Splica\", \"sources\": [" + sources + "], \"faults\": " + faults + "}\n";
}

}  // namespace mlttest
