/*
 * Remembers why a file failed together with how it looked on disk, and throws that reason again
 * until the look changes, which spares repeated attempts at the same bad file.
 */
#include "FileFailures.h"

#include <filesystem>

namespace veyra::mediareader {

namespace {
constexpr std::size_t kMaxRemembered = 4096;
}

FileFailures::Look FileFailures::LookOf(const std::string& path) {
  std::error_code error;
  Look look;
  look.exists = std::filesystem::exists(path, error);
  // A missing file keeps the default size and time, so its failure stands until the file appears.
  if (!look.exists) return look;
  look.size = std::filesystem::file_size(path, error);
  if (error) look.size = 0;
  const auto modified = std::filesystem::last_write_time(path, error);
  if (!error) look.modified = modified.time_since_epoch().count();
  return look;
}

void FileFailures::Check(const std::string& path) {
  std::string reason;
  {
    const std::lock_guard lock(mMutex);
    const auto found = mFailures.find(path);
    if (found == mFailures.end()) return;
    reason = found->second.reason;
  }
  // The disk is read without the lock so that a slow one holds up no other thread; the entry may
  // vanish meanwhile, hence the second find.
  const Look now = LookOf(path);
  const std::lock_guard lock(mMutex);
  const auto found = mFailures.find(path);
  if (found == mFailures.end()) return;
  if (!(found->second.look == now)) {
    mFailures.erase(found);  // the file changed: it is tried again
    return;
  }
  throw MediaFailure(path, reason);
}

void FileFailures::Remember(const MediaFailure& failure) {
  const Look look = LookOf(failure.File());
  const std::lock_guard lock(mMutex);
  if (mFailures.size() >= kMaxRemembered) mFailures.clear();
  mFailures[failure.File()] = {look, failure.what()};
}

}  // namespace veyra::mediareader
