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
  // Extension ".xml" and IsFCPDocument of the file's first kFCPSniffBytes (Final Cut
  // Pro 7 XML); a file that cannot be read is not a Final Cut Pro project.
  static bool IsFCPProject(std::u16string_view path);
  // The bytes begin an XML document whose root element is "xmeml", in any encoding
  // pugixml detects (a byte order mark, UTF-16/32 without one, or the encoding of the
  // declaration). Only the first kFCPSniffBytes are parsed, enough to see the root
  // element; a document damaged or cut short after the root's start tag still counts,
  // so that its reader refuses it as a damaged Final Cut Pro file. The plug-in and the
  // render server both decide by this test.
  static bool IsFCPDocument(std::string_view bytes);

  static constexpr std::size_t kFCPSniffBytes = 64 * 1024;
};

}  // namespace Ketl
