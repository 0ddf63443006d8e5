/*
 * Hands each embedded language table to the one shared Localizer; concurrent first callers wait
 * until the tables are in.
 */
#include "resources/StringTables.h"

#include <mutex>

#include "nuvcore/config/Localizer.h"
#include "resources/EmbeddedFile.h"

namespace VeyraMedia {

void InstallStringTables() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    for (const auto& table : EmbeddedStringTables())
      nuvcore::config::Localizer::Get().AddTranslations(table.name, table.bytes);
  });
}

}  // namespace VeyraMedia
