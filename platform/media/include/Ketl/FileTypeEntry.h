#pragma once
// One project file type that an importer module accepts, as the host lists it.
#include <cstdint>
#include <utility>
#include <vector>

#include "nuvcore/utility/Strings.h"

namespace Ketl {

struct FileTypeEntry {
  // Four-character code, first character in the most significant byte.
  std::uint32_t code = 0;
  // Localised description shown by the host.
  nuvcore::utility::UTF16String label;
  // File name pattern such as "*.vtp".
  nuvcore::utility::UTF16String pattern;
  std::uint32_t flags = 0;
  // Other codes under which the host may know the same type.
  std::vector<std::pair<std::uint32_t, nuvcore::utility::UTF16String>> alternatives;

  friend bool operator==(const FileTypeEntry&, const FileTypeEntry&) = default;
};

// The host's list; modules append to it and remove nothing.
using FileTypeList = std::vector<FileTypeEntry>;

// The four characters of a code, most significant byte first; a byte outside printable
// ASCII shows as '.'.
std::string FileTypeCodeToText(std::uint32_t code);

}  // namespace Ketl
