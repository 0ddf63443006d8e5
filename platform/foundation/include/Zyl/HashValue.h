#pragma once
// The state of a hash identifier: four 32-bit words. Words 0 to 2 start at zero and
// carry the mixed bytes (MixHash::MixInData); word 3 is the running count of bytes
// mixed in. HashValueToGuid reads the state as a GUID. Plain value; no sharing.
#include <array>
#include <cstdint>

#include "nuvcore/utility/Guid.h"

namespace Zyl {

struct HashValue {
  std::array<std::uint32_t, 4> words{};
  friend bool operator==(const HashValue&, const HashValue&) = default;
};

// Data1 = word 0; Data2 = upper and Data3 = lower 16 bits of word 1; Data4 bytes 0-3 =
// word 2 and bytes 4-7 = word 3, each most significant byte first.
nuvcore::utility::Guid HashValueToGuid(const HashValue& state);

}  // namespace Zyl
