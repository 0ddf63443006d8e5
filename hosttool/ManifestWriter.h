#pragma once
// Writes a frame manifest while a run goes on: lines arrive from the workers in any
// order and are written in list order, each as soon as every line before it is written,
// so that a run stopped by a failure leaves the manifest of the frames before it.
// Add may be called from any thread.
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

#include "FrameManifest.h"

namespace veyrahost {

class ManifestWriter {
 public:
  // Creates (or empties) the file. Throws HostError when it cannot be written.
  explicit ManifestWriter(std::filesystem::path path);

  // The line of the frame at this list place. Throws HostError when the file cannot be
  // written.
  void Add(std::size_t position, const ManifestLine& line);

 private:
  void WriteReadyLocked();

  std::filesystem::path mPath;
  std::mutex mMutex;
  std::ofstream mFile;
  std::size_t mNext = 0;                     // list place of the next line to write
  std::map<std::size_t, std::string> mWaiting;  // lines that came before their turn
};

}  // namespace veyrahost
