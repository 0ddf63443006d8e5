/*
 * Asks a media module for its file types and prints a heading and one line for each; the host kind
 * passed in is only printed, so the caller must have set it in the host beforehand.
 */
#include "FileTypesReport.h"

#include <cstdio>

#include "Ketl/FileTypeEntry.h"
#include "nuvcore/utility/Strings.h"

namespace veyrahost {

void PrintFileTypes(Ketl::IMediaModule& module, std::int32_t hostKind, std::ostream& out) {
  Ketl::FileTypeList types;
  module.GetFileTypes(types);
  out << "host kind " << hostKind << ": " << types.size() << " file type" << (types.size() == 1 ? "" : "s")
      << " from " << nuvcore::utility::ToStdString(module.GetModuleDisplayName()) << "\n";
  for (const auto& type : types) {
    // Room for "0x", eight digits and the closing NUL, 11 characters in all.
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", type.code);
    out << "  " << Ketl::FileTypeCodeToText(type.code) << "  " << hex << "  "
        << nuvcore::utility::ToStdString(type.label) << "  " << nuvcore::utility::ToStdString(type.pattern) << "\n";
  }
}

}  // namespace veyrahost
