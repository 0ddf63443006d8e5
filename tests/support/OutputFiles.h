#pragma once
// The files veyra-host writes, read back for tests: PNG pictures with libpng and WAV
// sound with libsndfile. A file that cannot be read adds a test failure and answers an
// empty picture or sound.
#include <gtest/gtest.h>
#include <png.h>
#include <sndfile.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

namespace outputfiles {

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

inline Picture ReadPng(const std::filesystem::path& path) {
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
  std::int64_t frames = 0;     // frames read
  bool ok = false;             // opened and every frame the header names was read
  std::vector<int> speakers;   // the channel map (SF_CHANNEL_MAP_...); empty when the file has none
  std::vector<float> samples;  // interleaved
  float At(std::int64_t frame, int channel) const { return samples[std::size_t(frame) * channels + channel]; }
};

inline Sound ReadWav(const std::filesystem::path& path) {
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
  std::vector<int> speakers(std::size_t(info.channels));
  if (sf_command(file, SFC_GET_CHANNEL_MAP_INFO, speakers.data(), int(speakers.size() * sizeof(int))) == SF_TRUE)
    sound.speakers = speakers;
  sound.samples.resize(std::size_t(info.frames) * info.channels);
  sound.frames = sf_readf_float(file, sound.samples.data(), info.frames);
  sound.ok = sound.frames == info.frames;
  sf_close(file);
  return sound;
}

}  // namespace outputfiles
