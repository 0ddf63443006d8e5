#pragma once
// Reads a layout script (KaloScript.h gives the language) into its syntax tree. Raises
// KaloScriptError at the first fault, naming where it is. Pure; any thread.
#include <istream>
#include <string_view>

#include "nuvkalo/KaloScript.h"

namespace nuvkalo {

class KaloParser {
 public:
  static KaloScript Parse(std::istream& script);
  static KaloScript Parse(std::string_view script);
};

}  // namespace nuvkalo
