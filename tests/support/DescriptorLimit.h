#pragma once
// Holds this process at its open-file limit while it lives: the soft RLIMIT_NOFILE is
// lowered so that at most `room` more descriptors can be had, and restored by Lift or
// on destruction (also when an assertion ends the test early). For the tests of what
// a descriptor shortage does. Not thread-safe; one at a time.
#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace processresources {

class DescriptorLimit {
 public:
  explicit DescriptorLimit(rlim_t room = 0) {
    mHeld = ::getrlimit(RLIMIT_NOFILE, &mSaved) == 0;
    // The lowest free descriptor: every one below it is open, so a limit there leaves
    // no descriptor to be had (and `room` above it leaves that many).
    const int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (!mHeld || lowest < 0) {
      mHeld = false;
      return;
    }
    ::close(lowest);
    rlimit lowered = mSaved;
    lowered.rlim_cur = static_cast<rlim_t>(lowest) + room;
    mHeld = lowered.rlim_cur <= mSaved.rlim_cur && ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
  }
  ~DescriptorLimit() { Lift(); }
  DescriptorLimit(const DescriptorLimit&) = delete;
  DescriptorLimit& operator=(const DescriptorLimit&) = delete;

  // Why this build cannot hold a process at its limit, or null: the undefined-behaviour
  // sanitizer checks an object's type by writing its memory into a pipe of its own, so
  // at the limit it takes sound objects for bad ones and stops the process. Tests skip
  // with this reason; the other builds run them.
  static const char* Unavailable() {
#if defined(VEYRA_SANITIZED)
    return "UndefinedBehaviorSanitizer needs descriptors of its own to check types, so this build cannot hold a process at its "
           "open-file limit";
#else
    return nullptr;
#endif
  }
  // Whether the limit was set (and not lifted yet).
  bool Held() const { return mHeld; }
  // Whether a new descriptor cannot be had now, for the reason the limit gives.
  static bool Reached() {
    const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (probe >= 0) {
      ::close(probe);
      return false;
    }
    return errno == EMFILE;
  }
  void Lift() {
    if (!mHeld) return;
    ::setrlimit(RLIMIT_NOFILE, &mSaved);
    mHeld = false;
  }

 private:
  rlimit mSaved{};
  bool mHeld = false;
};

}  // namespace processresources
