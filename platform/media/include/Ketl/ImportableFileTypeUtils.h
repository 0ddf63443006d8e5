#pragma once
// Tests that tell which application a project file belongs to. Extensions compare
// case-blind (nuvcore::utility::FoldCase); the extension is the text after the last
// point of the path's last component. Pure functions of the path (IsFCPProject also
// reads the file), safe from any thread.
#include <string_view>

namespace Ketl {

class ImportableFileTypeUtils {
 public:
  // Extension ".vtp" or ".vtpx". The file need not exist.
  static bool IsVitrelProject(std::u16string_view path);
  // Extension ".splx". The file need not exist.
  static bool IsSplicaProject(std::u16string_view path);
  // Extension ".xml" and the file's root element is "xmeml" (Final Cut Pro 7 XML).
  // Only the first kFCPSniffBytes of the file are parsed, enough to see the root
  // element; a file that cannot be read is not a Final Cut Pro project.
  static bool IsFCPProject(std::u16string_view path);

  static constexpr std::size_t kFCPSniffBytes = 64 * 1024;
};

}  // namespace Ketl
