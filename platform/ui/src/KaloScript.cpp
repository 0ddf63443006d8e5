/*
 * Finds arguments and layouts by a linear scan for the exact name; the pointer returned leads into
 * the searched vector.
 */
#include "nuvkalo/KaloScript.h"

#include <algorithm>

namespace nuvkalo {

const KaloValue* KaloNode::Find(const std::string& argument) const {
  const auto found = std::ranges::find(arguments, argument, &KaloArgument::name);
  return found == arguments.end() ? nullptr : &found->value;
}

const KaloLayout* KaloScript::Find(const std::string& layoutName) const {
  // The parser lets layout names repeat; the first match wins.
  const auto found = std::ranges::find(layouts, layoutName, &KaloLayout::name);
  return found == layouts.end() ? nullptr : &*found;
}

}  // namespace nuvkalo
