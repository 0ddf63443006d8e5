/*
 * Splits UTF-16 paths at '/' and '.' and tests whether a path names a regular file on disk. The
 * splitting is purely textual: the last slash ends the directory, and the last dot in what remains
 * starts the extension, so GetFilePart followed by GetExtensionPart gives back GetFullFilePart.
 */
#include "Zyl/PathUtils.h"

#include <filesystem>
#include <system_error>

namespace Zyl {
namespace {

std::u16string_view FileName(std::u16string_view path) {
  const auto slash = path.find_last_of(u'/');
  return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

// Without a dot this is the length, which leaves the extension empty. "a.tar.gz" gives 5, so it
// splits into "a.tar" and ".gz".
std::size_t ExtensionStart(std::u16string_view fileName) {
  const auto point = fileName.find_last_of(u'.');
  return point == std::u16string_view::npos ? fileName.size() : point;
}

}  // namespace

bool PathUtils::ExistsOnDisk(std::u16string_view path) {
  // A NUL inside the path would end it early at the system call and test a different file.
  if (path.empty() || path.find(u'\0') != std::u16string_view::npos) return false;
  std::error_code error;
  return std::filesystem::is_regular_file(std::filesystem::path(nuvcore::utility::ToStdString(path)), error);
}

nuvcore::utility::UTF16String PathUtils::GetExtensionPart(std::u16string_view path) {
  const auto name = FileName(path);
  return nuvcore::utility::UTF16String(name.substr(ExtensionStart(name)));
}

nuvcore::utility::UTF16String PathUtils::GetFilePart(std::u16string_view path) {
  const auto name = FileName(path);
  return nuvcore::utility::UTF16String(name.substr(0, ExtensionStart(name)));
}

nuvcore::utility::UTF16String PathUtils::GetFullFilePart(std::u16string_view path) {
  return nuvcore::utility::UTF16String(FileName(path));
}

}  // namespace Zyl
