#pragma once
// A file embedded in the plug-in at build time (see resources/EmbedFiles.cmake).
#include <span>
#include <string_view>

namespace VeyraMedia {

struct EmbeddedFile {
  std::string_view name;   // for string tables: the language; for layouts: the resource name
  std::string_view bytes;  // the whole file
};

// The string tables (resources/strings/<language>.txt), one per language.
std::span<const EmbeddedFile> EmbeddedStringTables();
// The dialog layouts (resources/layouts/<Name>.kalo), named by their stem in capitals.
std::span<const EmbeddedFile> EmbeddedLayouts();

}  // namespace VeyraMedia
