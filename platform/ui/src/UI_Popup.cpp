/*
 * Both ways of selecting an item require an index within the item list. SetValue stores it without
 * notice, while Choose also calls SendChanged, but only when the index differs.
 */
#include "nuvui/controls/UI_Popup.h"

#include "nuvcore/config/Error.h"

namespace nuvui::controls {

bool UI_Popup::IsItem(std::int32_t value) const {
  return value >= 0 && static_cast<std::size_t>(value) < mItems.size();
}

void UI_Popup::SetValue(std::int32_t value) {
  NUV_REQUIRE(IsItem(value), "nuvui::controls::UI_Popup::SetValue");
  mValue = value;
}

void UI_Popup::Choose(std::int32_t value) {
  NUV_REQUIRE(IsItem(value), "nuvui::controls::UI_Popup::Choose");
  if (value == mValue) return;
  mValue = value;
  SendChanged();
}

}  // namespace nuvui::controls
