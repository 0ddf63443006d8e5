/*
 * Creates an empty, uniquely named file beside the target and registers it with PendingOutputs;
 * Commit then renames it over the target, or Discard unlinks it. mPending stays true while the
 * temporary file is still this object's to settle, so once either call has done so, later ones,
 * the destructor's included, do nothing.
 */
#include "OutputFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "HostError.h"
#include "PendingOutputs.h"

namespace veyrahost {
namespace {

std::atomic<unsigned> gNext{0};

// ".NAME.part-PID-N", or ".part-PID-N" when the name would grow too long for a folder entry.
std::string TemporaryName(const std::string& name) {
  const std::string tail = ".part-" + std::to_string(::getpid()) + "-" + std::to_string(gNext.fetch_add(1));
  const std::string full = "." + name + tail;
  // With a NAME_MAX of 255, a 250-byte name plus the dot and ".part-1234-0" makes 263 bytes, so
  // the tail stands alone.
  return full.size() <= NAME_MAX ? full : tail;
}

[[noreturn]] void CannotWrite(const std::string& named, const std::string& reason) {
  throw HostError(Zyl::kResult_Failure, "Cannot write " + named + ": " + reason + ".");
}

}  // namespace

OutputFile::OutputFile(std::filesystem::path path, std::string named)
    : mPath(std::move(path)), mNamed(named.empty() ? mPath.string() : std::move(named)) {
  std::error_code error;
  if (std::filesystem::is_directory(mPath, error)) CannotWrite(mNamed, std::strerror(EISDIR));
  const std::filesystem::path folder = mPath.has_parent_path() ? mPath.parent_path() : std::filesystem::path(".");
  for (;;) {
    mTemporary = (folder / TemporaryName(mPath.filename().string())).string();
    // Registered before it exists, so that no file is ever there unregistered (Add may
    // throw for want of memory).
    PendingOutputs::Add(mTemporary);
    // O_EXCL refuses a name that already exists, and the loop then draws the next number.
    const int descriptor = ::open(mTemporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor >= 0) {
      ::close(descriptor);
      return;
    }
    const int error = errno;
    // A constructor that throws runs no destructor, so the name is unregistered here.
    PendingOutputs::Remove(mTemporary);
    if (error != EEXIST) CannotWrite(mNamed, std::strerror(error));
  }
}

OutputFile::~OutputFile() { Discard(); }

void OutputFile::Commit() {
  if (!mPending) return;
  if (::rename(mTemporary.c_str(), mPath.c_str()) != 0) {
    const int error = errno;
    // mPending is still true here, so this really unlinks the file.
    Discard();
    CannotWrite(mNamed, std::strerror(error));
  }
  mPending = false;
  PendingOutputs::Remove(mTemporary);
}

void OutputFile::Discard() {
  if (!mPending) return;
  ::unlink(mTemporary.c_str());
  mPending = false;
  PendingOutputs::Remove(mTemporary);
}

}  // namespace veyrahost
