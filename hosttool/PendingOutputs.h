#pragma once
// The temporary files of the outputs being written, so that an ending that cannot wait
// for their owners (Interruption) removes them all the same, and the outputs that say
// which files are complete (a frame manifest) are finished then rather than lost.
// Thread-safe.
#include <functional>
#include <shared_mutex>
#include <string>

namespace veyrahost {

class PendingOutputs {
 public:
  static void Add(const std::string& path);
  static void Remove(const std::string& path);
  // While the answer is held, an ending that cannot wait waits for it; from the ending on
  // it cannot be had (the process ends): what a file's name and its manifest line give
  // together never comes apart.
  static std::shared_lock<std::shared_mutex> HoldEnding();
  // `finish` is called by EndNow (on its thread) until Forget(owner), which waits while it
  // runs. It must not throw, nor call FinishAtEnding or Forget.
  static void FinishAtEnding(const void* owner, std::function<void()> finish);
  static void Forget(const void* owner);
  // For the ending that cannot wait: waits for the holders of HoldEnding, calls every
  // finisher, then removes every file still registered (the lock is held only to add or
  // remove a name, never while a file is written).
  static void EndNow();
};

}  // namespace veyrahost
