#pragma once
// Parts of file paths and whether a file exists. Paths are UTF-16 with '/' between
// folders. Pure functions (ExistsOnDisk asks the file system); any thread.
#include <string_view>

#include "nuvcore/utility/Strings.h"

namespace Zyl {

class PathUtils {
 public:
  // True when the path names an existing regular file (symbolic links followed). False
  // for directories and other non-files, for an empty path and for a missing file:
  // every caller here wants a file it can open.
  static bool ExistsOnDisk(std::u16string_view path);
  // The extension of the file name with its point (".vtp"); empty when the file name
  // has no point. A point in a folder name does not count.
  static nuvcore::utility::UTF16String GetExtensionPart(std::u16string_view path);
  // The file name without its extension ("Edit" of "/a/Edit.splx").
  static nuvcore::utility::UTF16String GetFilePart(std::u16string_view path);
  // The file name with its extension ("Edit.splx" of "/a/Edit.splx").
  static nuvcore::utility::UTF16String GetFullFilePart(std::u16string_view path);
};

}  // namespace Zyl
