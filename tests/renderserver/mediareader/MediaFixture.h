#pragma once
// What the media reader's tests share: a folder of sample media made once per test
// program, edits of one clip or several, frames to render into, and reading back the
// frame index that a sample picture codes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "nuvmediatypes/VideoTypes.h"
#include "mediareader/MediaReader.h"
#include "samplemedia/SampleMedia.h"

namespace mediatest {

using nuvmediatypes::RatioTime;
using veyra::mediareader::EditClip;
using veyra::mediareader::MediaEdit;
using veyra::mediareader::MediaReader;
using veyra::mediareader::PictureOutcome;
using veyra::mediareader::PictureTarget;
using veyra::samplemedia::SampleSound;
using veyra::samplemedia::SampleVideo;

// The program's media folder, removed when the program ends.
class MediaFolder {
 public:
  static MediaFolder& Get() {
    static MediaFolder folder;
    return folder;
  }
  ~MediaFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(mPath, ignored);
  }

  // The file `name`, written by `write` the first time it is asked for.
  template <class Write>
  std::string File(const std::string& name, Write write) {
    const std::lock_guard lock(mMutex);
    const std::string path = (mPath / name).string();
    if (!mWritten.count(name)) {
      write(path);
      mWritten[name] = true;
    }
    return path;
  }
  std::string PathOf(const std::string& name) const { return (mPath / name).string(); }

 private:
  MediaFolder() : mPath(std::filesystem::temp_directory_path() / ("veyra-media-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(mPath);
  }
  std::filesystem::path mPath;
  std::mutex mMutex;
  std::map<std::string, bool> mWritten;
};

inline std::string SampleFile(const std::string& name, const SampleVideo& video) {
  return MediaFolder::Get().File(name, [&](const std::string& path) { veyra::samplemedia::WriteSampleMedia(path, video, std::nullopt); });
}

inline std::string SoundFile(const std::string& name, const SampleSound& sound) {
  return MediaFolder::Get().File(name, [&](const std::string& path) { veyra::samplemedia::WriteSampleMedia(path, std::nullopt, sound); });
}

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

inline const char* ShownName(PictureOutcome::Shown shown) {
  switch (shown) {
    case PictureOutcome::Shown::Media:
      return "media";
    case PictureOutcome::Shown::Gap:
      return "gap";
    case PictureOutcome::Shown::Offline:
      return "offline";
  }
  return "?";
}

}  // namespace mediatest
