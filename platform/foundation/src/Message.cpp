/*
 * Derives a message ID from its type name with 32-bit FNV-1a.
 */
#include "Zyl/Message.h"

namespace Zyl {

MessageID HashMessageTypeNameToMessageID(std::string_view typeName) {
  std::uint32_t hash = 0x811C9DC5u;
  for (const char c : typeName) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x01000193u;
  }
  return hash;
}

}  // namespace Zyl
