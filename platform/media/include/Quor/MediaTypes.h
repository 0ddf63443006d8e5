#pragma once
// Media type identifiers that select the video or the audio side of a clip.
#include "nuvcore/utility/Guid.h"

namespace Quor {

using MediaType = nuvcore::utility::Guid;

inline constexpr MediaType kMediaType_Video{0xc28c994b, 0x70c5, 0x4050, {0x96, 0x80, 0xb0, 0x07, 0x13, 0x1f, 0x19, 0x1d}};
inline constexpr MediaType kMediaType_Audio{0xec56268a, 0x07d4, 0x40e1, {0xbd, 0xfa, 0x85, 0xc9, 0xac, 0xc3, 0x0c, 0x5e}};

}  // namespace Quor
