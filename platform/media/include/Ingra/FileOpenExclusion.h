#pragma once
// Holds the process-wide exclusion of one media path while it lives: a second
// FileOpenExclusion on the same path from another thread waits until the first is
// destroyed. Re-entrant: the thread that holds a path may take it again (nested holds
// on one thread do not wait). Paths compare as exact texts. A scoped lock: neither
// copied nor moved, destroyed on the thread that made it.
#include <memory>
#include <string_view>

#include "nuvcore/utility/Strings.h"

namespace Ingra {

class FileOpenExclusion {
 public:
  // Blocks until the calling thread holds the path.
  explicit FileOpenExclusion(std::u16string_view path);
  ~FileOpenExclusion();
  FileOpenExclusion(const FileOpenExclusion&) = delete;
  FileOpenExclusion& operator=(const FileOpenExclusion&) = delete;

  // Number of paths with a holder or a waiter (for tests).
  static std::size_t ActivePathCount();

  struct PathEntry;

 private:
  nuvcore::utility::UTF16String mPath;
  std::shared_ptr<PathEntry> mEntry;
};

}  // namespace Ingra
