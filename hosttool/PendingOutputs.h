#pragma once
// The temporary files of the outputs being written, so that an ending that cannot wait
// for their owners (Interruption) removes them all the same. Thread-safe.
#include <string>

namespace veyrahost {

class PendingOutputs {
 public:
  static void Add(const std::string& path);
  static void Remove(const std::string& path);
  // Removes every file still registered; for the ending that cannot wait (the lock is
  // held only to add or remove a name, never while a file is written).
  static void RemoveAll();
};

}  // namespace veyrahost
