/*
 * Writes manifest lines to a temporary file in order of position, although they may arrive from
 * several threads in any order, and commits it once complete. Add holds back a line until those
 * before it are written; Finish writes what still waits, closes and commits.
 */
#include "ManifestWriter.h"

#include <cerrno>
#include <cstring>

#include "HostError.h"
#include "PendingOutputs.h"

namespace veyrahost {

ManifestWriter::ManifestWriter(std::filesystem::path path)
    : mOutput(path, "the manifest " + path.string()), mFile(mOutput.TemporaryPath(), std::ios::binary | std::ios::trunc) {
  if (!mFile) Fail();
  // Registered last: if opening fails, the destructor does not run and could not withdraw the
  // callback, which holds this object's address.
  PendingOutputs::FinishAtEnding(this, [this] { FinishAtEnding(); });
}

ManifestWriter::~ManifestWriter() { PendingOutputs::Forget(this); }

void ManifestWriter::Add(std::size_t position, const ManifestLine& line) {
  std::string text = FrameManifest::Write(line) + "\n";
  std::lock_guard lock(mMutex);
  mWaiting.emplace(position, std::move(text));
  ++mLines;
  WriteReadyLocked();
}

std::size_t ManifestWriter::Lines() const {
  std::lock_guard lock(mMutex);
  return mLines;
}

void ManifestWriter::Finish() {
  std::lock_guard lock(mMutex);
  FinishLocked();
}

void ManifestWriter::FinishLocked() {
  // Set before anything can throw, so a failed finish is not tried again at the ending.
  mFinished = true;
  for (const auto& [position, text] : mWaiting) mFile << text;
  mWaiting.clear();
  // Closing writes out what is buffered, so a late write error shows before the commit.
  mFile.close();
  if (!mFile) Fail();
  mOutput.Commit();
}

void ManifestWriter::FinishAtEnding() noexcept {
  std::lock_guard lock(mMutex);
  if (mFinished || mLines == 0) return;
  try {
    FinishLocked();
  } catch (...) {
    // The file cannot be completed: the ending removes it with the other temporary files.
  }
}

void ManifestWriter::WriteReadyLocked() {
  // With mNext at 4, a line for 6 waits; once 4 arrives it is written, and the loop stops at the
  // missing 5.
  for (auto ready = mWaiting.find(mNext); ready != mWaiting.end(); ready = mWaiting.find(mNext)) {
    mFile << ready->second;
    mWaiting.erase(ready);
    ++mNext;
  }
  mFile.flush();
  if (!mFile) Fail();
}

void ManifestWriter::Fail() const {
  // Saved first, since building the message could change errno.
  const int error = errno;
  throw HostError(Zyl::kResult_Failure, "Cannot write the manifest " + mOutput.Path().string() + ": " +
                                            (error ? std::strerror(error) : "the write failed") + ".");
}

}  // namespace veyrahost
