#pragma once
// What the media reader's tests share: a folder of sample media made once per test
// program, and the edits and frames of MediaEdits.h.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "MediaEdits.h"
#include "mediareader/MediaReader.h"
#include "samplemedia/SampleMedia.h"

namespace mediatest {

using veyra::mediareader::MediaReader;
using veyra::mediareader::PictureOutcome;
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
