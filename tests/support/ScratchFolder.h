#pragma once
// A folder of its own in the temporary folder (TMPDIR, else /tmp) for the files a test
// or a bench writes: made by mkdtemp, so that no other process (nor a later one with
// the same pid) meets it, and removed with all it holds when the object goes, also
// after a failed assertion. Needs nothing but the standard library.
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace scratch {

class ScratchFolder {
 public:
  // `tag` names what the folder is for: /tmp/veyra-TAG-XXXXXX.
  explicit ScratchFolder(std::string_view tag) {
    std::string pattern = (std::filesystem::temp_directory_path() / ("veyra-" + std::string(tag) + "-XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data()))
      throw std::runtime_error("no scratch folder " + pattern + " could be made: " + std::strerror(errno));
    mPath = name.data();
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(mPath, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& Path() const { return mPath; }
  std::filesystem::path operator/(const std::string& name) const { return mPath / name; }
  // Writes `text` to the file `name` as it is and answers its path.
  std::filesystem::path Write(const std::string& name, std::string_view text) const {
    const std::filesystem::path path = mPath / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

 private:
  std::filesystem::path mPath;
};

// The process's own scratch folder, made on first use and removed at exit (by the
// static's destructor), for a program that keeps files open until it ends.
inline const ScratchFolder& ProcessScratchFolder(std::string_view tag) {
  static const ScratchFolder folder(tag);
  return folder;
}

}  // namespace scratch
