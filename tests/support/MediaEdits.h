#pragma once
// Edits of sample media for the media reader, and frames to render them into with the
// frame index a sample picture codes read back: for the media reader's tests and bench.
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "mediareader/MediaReader.h"
#include "nuvmediatypes/VideoTypes.h"
#include "samplemedia/SampleMedia.h"

namespace mediatest {

using nuvmediatypes::RatioTime;
using veyra::mediareader::EditClip;
using veyra::mediareader::MediaEdit;
using veyra::mediareader::PictureTarget;

// A clip of `path` from sequence frame `start` to `end` showing media frames from `in`
// at `rate`, up to the media's end.
inline EditClip Clip(const std::string& path, std::int64_t start, std::int64_t end, RatioTime in, RatioTime rate, std::uint32_t id = 1) {
  EditClip clip;
  clip.start = start;
  clip.end = end;
  clip.in = in;
  clip.out = RatioTime(0);
  clip.rate = rate;
  clip.path = path;
  clip.name = std::filesystem::path(path).filename().string();
  clip.clipID = id;
  return clip;
}

inline MediaEdit VideoEdit(RatioTime frameRate, std::vector<std::vector<EditClip>> tracks) {
  MediaEdit edit;
  edit.frameRate = frameRate;
  for (auto& clips : tracks) edit.video.push_back({std::move(clips)});
  return edit;
}

// A frame in memory for a renderer's format.
class Frame {
 public:
  Frame(std::int32_t width, std::int32_t height, nuvmediatypes::PixelFormat format = nuvmediatypes::kPixelFormat_BGRA_8u)
      : mPixels(std::size_t(width) * height * nuvmediatypes::BytesPerPixel(format), 0xCD) {
    mTarget.pixels = mPixels.data();
    mTarget.rowBytes = std::size_t(width) * nuvmediatypes::BytesPerPixel(format);
    mTarget.width = width;
    mTarget.height = height;
    mTarget.format = format;
  }
  PictureTarget& Target() { return mTarget; }
  // Blue, green, red, alpha of a BGRA frame's pixel.
  const std::uint8_t* At(std::int32_t x, std::int32_t y) const { return mPixels.data() + std::size_t(y) * mTarget.rowBytes + std::size_t(x) * 4; }
  // The index (modulo 4096) that a sample picture filling the rectangle codes.
  std::int64_t IndexIn(std::int32_t x0, std::int32_t y0, std::int32_t width, std::int32_t height) const {
    const std::uint8_t* left = At(x0 + width / 4, y0 + height / 2);
    const std::uint8_t* right = At(x0 + width * 3 / 4, y0 + height / 2);
    return veyra::samplemedia::IndexOfDigits(veyra::samplemedia::DigitOf(left[0], left[1], left[2]),
                                             veyra::samplemedia::DigitOf(right[0], right[1], right[2]));
  }
  std::int64_t Index() const { return IndexIn(0, 0, mTarget.width, mTarget.height); }
  const std::vector<std::uint8_t>& Pixels() const { return mPixels; }

 private:
  std::vector<std::uint8_t> mPixels;
  PictureTarget mTarget;
};

}  // namespace mediatest
