/*
 * Lays the four state words into a Guid, high bytes first, so its text shows them in order.
 */
#include "Zyl/HashValue.h"

namespace Zyl {

nuvcore::utility::Guid HashValueToGuid(const HashValue& state) {
  nuvcore::utility::Guid guid;
  guid.Data1 = state.words[0];
  // A second word of 0x12345678 gives Data2 0x1234 and Data3 0x5678.
  guid.Data2 = static_cast<std::uint16_t>(state.words[1] >> 16);
  guid.Data3 = static_cast<std::uint16_t>(state.words[1] & 0xFFFFu);
  for (int i = 0; i < 4; ++i) {
    guid.Data4[i] = static_cast<std::uint8_t>(state.words[2] >> (24 - 8 * i));
    guid.Data4[4 + i] = static_cast<std::uint8_t>(state.words[3] >> (24 - 8 * i));
  }
  return guid;
}

}  // namespace Zyl
