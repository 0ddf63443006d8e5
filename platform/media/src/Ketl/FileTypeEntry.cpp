/*
 * Spells a 32-bit file type code as four characters, highest byte first, with a point for each
 * unprintable byte: 0x41424300 gives "ABC.".
 */
#include "Ketl/FileTypeEntry.h"

namespace Ketl {

std::string FileTypeCodeToText(std::uint32_t code) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto c = static_cast<unsigned char>(code >> shift);
    text.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '.');
  }
  return text;
}

}  // namespace Ketl
