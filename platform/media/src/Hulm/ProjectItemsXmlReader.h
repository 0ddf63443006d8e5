#pragma once
// Reads the items XML of a project (docs/link-project-format.md, "Items XML") with
// pugixml. Strict: a text that breaks a rule is refused whole, with one sentence
// naming the place and the rule. Pure; thread-safe.
#include <stdexcept>
#include <string>

#include "ProjectItemsDocument.h"
#include "nuvcore/utility/Strings.h"

namespace Hulm {

class ProjectItemsXmlError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ProjectItemsXmlReader {
 public:
  static constexpr std::size_t kMaxTextBytes = 64u << 20;
  static constexpr std::size_t kMaxItems = 100000;
  static constexpr std::size_t kMaxPropertiesPerItem = 1000;

  // Throws ProjectItemsXmlError.
  static ProjectItemsDocument Read(std::u8string_view xml);
};

}  // namespace Hulm
