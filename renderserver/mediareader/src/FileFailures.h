#pragma once
// Media files that could not be opened, with what the file looked like then (there or
// not, size, modification time), so that a clip of such a file fails at once on each
// frame instead of probing the file again, until the file changes. Lives as long as its
// reader; holds at most a few thousand files (then it starts again). Thread-safe.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "MediaFailure.h"

namespace veyra::mediareader {

class FileFailures {
 public:
  // Throws the remembered failure of `path` when the file has not changed since.
  void Check(const std::string& path);
  void Remember(const MediaFailure& failure);

 private:
  struct Look {
    bool exists = false;
    std::uintmax_t size = 0;
    std::int64_t modified = 0;
    friend bool operator==(const Look&, const Look&) = default;
  };
  struct Failure {
    Look look;
    std::string reason;
  };
  static Look LookOf(const std::string& path);

  std::mutex mMutex;
  std::map<std::string, Failure> mFailures;
};

}  // namespace veyra::mediareader
