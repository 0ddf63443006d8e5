#pragma once
// A file named by its full path. Holds only the path; nothing is opened.
#include "nuvcore/utility/Strings.h"

namespace nuvcore::filesupport {

class File {
 public:
  File() = default;
  explicit File(utility::UTF16String fullPath) : mPath(std::move(fullPath)) {}
  const utility::UTF16String& FullPath() const { return mPath; }
  bool IsEmpty() const { return mPath.empty(); }
  friend bool operator==(const File&, const File&) = default;

 private:
  utility::UTF16String mPath;
};

}  // namespace nuvcore::filesupport
