#include "ManifestWriter.h"

#include "HostError.h"

namespace veyrahost {

ManifestWriter::ManifestWriter(std::filesystem::path path)
    : mPath(std::move(path)), mFile(mPath, std::ios::binary | std::ios::trunc) {
  if (!mFile) throw HostError(Zyl::kResult_Failure, "Cannot write the manifest " + mPath.string() + ".");
}

void ManifestWriter::Add(std::size_t position, const ManifestLine& line) {
  std::string text = FrameManifest::Write(line) + "\n";
  std::lock_guard lock(mMutex);
  mWaiting.emplace(position, std::move(text));
  WriteReadyLocked();
}

void ManifestWriter::WriteReadyLocked() {
  for (auto ready = mWaiting.find(mNext); ready != mWaiting.end(); ready = mWaiting.find(mNext)) {
    mFile << ready->second;
    mWaiting.erase(ready);
    ++mNext;
  }
  mFile.flush();
  if (!mFile) throw HostError(Zyl::kResult_Failure, "Cannot write the manifest " + mPath.string() + ".");
}

}  // namespace veyrahost
