/*
 * Picks a control's label from its attributes and calls the registered handlers, in order of
 * registration, when the control reports a change.
 */
#include "nuvui/controls/UI_ControlView.h"

#include "nuvcore/config/Error.h"
#include "nuvui/controls/UI_ControlChangedMessage.h"

namespace nuvui::controls {

nuvcore::utility::UTF16String UI_ControlView::GetLabel() const {
  // A label that is present but empty still wins over the name.
  if (const auto* label = GetAttribute("label")) return *label;
  if (const auto* name = GetAttribute("name")) return *name;
  return {};
}

void UI_ControlView::NotifyWhenChanged(boost::shared_ptr<ChangeHandler> handler) {
  NUV_REQUIRE(handler && !handler->empty(), "nuvui::controls::UI_ControlView::NotifyWhenChanged");
  mHandlers.push_back(std::move(handler));
}

void UI_ControlView::SendChanged() {
  const UI_ControlChangedMessage message(this);
  // A copy: a handler may register further handlers.
  const auto handlers = mHandlers;
  // A handler registered during this loop is first called at the next change.
  for (const auto& handler : handlers) (*handler)(message);
}

}  // namespace nuvui::controls
