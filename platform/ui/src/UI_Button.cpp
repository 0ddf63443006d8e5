#include "nuvui/controls/UI_Button.h"

#include "nuvui/ui/UI_Dialog.h"

namespace nuvui::controls {

void UI_Button::Press() {
  // Held so that a handler that lets the tree go cannot delete the button under us.
  const boost::intrusive_ptr<UI_Button> self(this);
  SendChanged();
  for (ui::UI_Node* node = GetParent(); node != nullptr; node = node->GetParent()) {
    if (auto* dialog = dynamic_cast<ui::UI_Dialog*>(node)) {
      dialog->ButtonPressed(*this);
      return;
    }
  }
}

}  // namespace nuvui::controls
