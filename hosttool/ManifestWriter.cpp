/*
 * Puts lines that arrive out of order into a file in list order. Add formats a line before taking
 * the lock, parks it by position and then writes the unbroken stretch that starts at mNext; the
 * mutex guards the file, the parked lines and mNext together.
 */
#include "ManifestWriter.h"

#include <cerrno>
#include <cstring>

#include "HostError.h"

namespace veyrahost {

ManifestWriter::ManifestWriter(std::filesystem::path path)
    : mPath(std::move(path)), mFile(mPath, std::ios::binary | std::ios::trunc) {
  if (!mFile) {
    const int error = errno;
    throw HostError(Zyl::kResult_Failure, "Cannot write the manifest " + mPath.string() + ": " + std::strerror(error) + ".");
  }
}

void ManifestWriter::Add(std::size_t position, const ManifestLine& line) {
  std::string text = FrameManifest::Write(line) + "\n";
  std::lock_guard lock(mMutex);
  mWaiting.emplace(position, std::move(text));
  WriteReadyLocked();
}

// Call with mMutex held. If places 0, 2 and 1 arrive in turn, 0 is written at once, 2 waits, and
// the arrival of 1 writes both 1 and 2.
void ManifestWriter::WriteReadyLocked() {
  for (auto ready = mWaiting.find(mNext); ready != mWaiting.end(); ready = mWaiting.find(mNext)) {
    mFile << ready->second;
    mWaiting.erase(ready);
    ++mNext;
  }
  // Flushing first brings a failed write to light in the check below and puts the finished lines
  // in the file at once.
  mFile.flush();
  if (!mFile) throw HostError(Zyl::kResult_Failure, "Cannot write the manifest " + mPath.string() + ".");
}

}  // namespace veyrahost
