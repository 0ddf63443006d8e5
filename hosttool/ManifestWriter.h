#pragma once
// Writes a frame manifest while a run goes on, under a temporary name (OutputFile):
// lines arrive from the workers in any order and are written in list order, each as
// soon as every line before it is written. Finish writes the lines still waiting for an
// earlier frame that never came (a run stopped early), still in list order, and gives
// the file its name, so that the manifest lists exactly the frames delivered. A writer
// destroyed before Finish leaves no file. Add may be called from any thread. An ending
// that cannot wait for the run (PendingOutputs::EndNow) finishes it the same way when it
// holds a line, so that the frames kept are never left without their manifest.
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

#include "FrameManifest.h"
#include "OutputFile.h"

namespace veyrahost {

class ManifestWriter {
 public:
  // Claims the temporary file. Throws HostError when it cannot be written.
  explicit ManifestWriter(std::filesystem::path path);
  ~ManifestWriter();
  ManifestWriter(const ManifestWriter&) = delete;
  ManifestWriter& operator=(const ManifestWriter&) = delete;

  // The line of the frame at this list place. Throws HostError when the file cannot be
  // written.
  void Add(std::size_t position, const ManifestLine& line);
  // The lines added so far. Any thread.
  std::size_t Lines() const;
  // Writes what is left and names the file. Throws HostError when it cannot; nothing is
  // left behind then. Call once, after the last Add.
  void Finish();

 private:
  void FinishLocked();
  void FinishAtEnding() noexcept;
  void WriteReadyLocked();
  [[noreturn]] void Fail() const;

  OutputFile mOutput;
  mutable std::mutex mMutex;
  std::ofstream mFile;
  std::size_t mNext = 0;                        // list place of the next line in order
  std::size_t mLines = 0;
  bool mFinished = false;
  std::map<std::size_t, std::string> mWaiting;  // lines that came before their turn
};

}  // namespace veyrahost
