#pragma once
// Converts a node to the control kind a caller expects: null stays null, a node of
// another kind raises nuvcore::config::Error "Invalid type conversion".
#include <boost/intrusive_ptr.hpp>

#include "nuvcore/config/Error.h"
#include "nuvui/ui/UI_Node.h"

namespace nuvui::ui {

inline constexpr const char* kInvalidTypeConversionKey =
    "$$$/nuvcore/utility/Error/InvalidTypeConversion=Invalid type conversion.";

template <class Control>
boost::intrusive_ptr<Control> NodeCast(const boost::intrusive_ptr<UI_Node>& node) {
  if (!node) return nullptr;
  auto* control = dynamic_cast<Control*>(node.get());
  if (control == nullptr) nuvcore::config::ThrowError(0, kInvalidTypeConversionKey, 105, 1, false);
  return control;
}

}  // namespace nuvui::ui
