#pragma once
// The project file types the media module can offer, and which of them a host kind
// gets. Pure functions; any thread.
#include <array>
#include <cstdint>
#include <string_view>

#include "Ketl/FileTypeEntry.h"
#include <boost/function.hpp>

namespace VeyraMedia {

inline constexpr std::uint32_t kModuleFileTypeFlags = 0xD008;

struct ModuleFileTypeRow {
  std::uint32_t code;
  std::string_view labelKey;  // localised with nuvcore::config::Localizer
  std::u16string_view pattern;
};

// Rows 1 to 7: Vitrel projects (.vtp, .vtpx), Splica projects, Rastel documents under
// the Rastel host's code, the Glimra catalog, Rastel documents under the Glimra host's
// code, Final Cut Pro XML.
extern const std::array<ModuleFileTypeRow, 7> kModuleFileTypeRows;

// Appends, in order: rows 1 and 2 unless the host is the compositing application (kind
// 1) and ownProjectTypeAllowed says no; row 3 unless the host is the editor (kind 5)
// and ownProjectTypeAllowed says no; row 4 for kind 8; rows 5 to 7 for kind 11.
// ownProjectTypeAllowed is asked only for kinds 1 and 5.
void AppendModuleFileTypes(Ketl::FileTypeList& ioFileTypes, std::int32_t hostKind,
                           const boost::function<bool()>& ownProjectTypeAllowed);

}  // namespace VeyraMedia
