#pragma once
// Turns a layout of a parsed script into a tree of user-interface nodes: one node per
// script node, its arguments as attributes (texts localised through the Localizer).
// Raises KaloScriptError for a node the engine does not know or cannot place. Pure.
#include <boost/intrusive_ptr.hpp>

#include "nuvkalo/KaloScript.h"
#include "nuvui/ui/UI_Dialog.h"

namespace nuvkalo {

class KaloBuilder {
 public:
  static boost::intrusive_ptr<nuvui::ui::UI_Dialog> BuildView(const KaloLayout& layout);
};

}  // namespace nuvkalo
