#pragma once
// The kind of host application the plug-in runs in. GetApplicationType answers the
// value given to SetApplicationType, else the integer in VEYRA_HOST_KIND (read once, when
// first needed; other text, blanks included, is said on standard error and 5 holds),
// else 5. Thread-safe.
#include <cstdint>

namespace Tov {

inline constexpr std::int32_t kApplicationTypeVitrel = 1;  // the compositing application
inline constexpr std::int32_t kApplicationTypeSplica = 5;  // the editor
inline constexpr std::int32_t kDefaultApplicationType = kApplicationTypeSplica;

std::int32_t GetApplicationType();

// Stand-in extensions for the host tool and tests.
void SetApplicationType(std::int32_t type);
// Forgets the value set, so that VEYRA_HOST_KIND (or the default) holds again.
void ResetApplicationType();

}  // namespace Tov
