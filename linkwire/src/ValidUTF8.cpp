/*
 * Returns ASCII bytes unchanged and sends other input through UTF-16 and back, so the result is
 * re-encoded text.
 */
#include "linkwire/ValidUTF8.h"

#include <algorithm>

#include "nuvcore/utility/Strings.h"

namespace veyra::wire {

std::string MakeValidUTF8(std::string_view bytes) {
  using namespace nuvcore::utility;
  // ASCII is already valid UTF-8, so it skips both conversions.
  if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return std::string(bytes);
  return ToStdString(View(UTF16to8(View(UTF8to16(bytes)))));
}

}  // namespace veyra::wire
